#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <type_traits>

#include "gtk/gobject.hpp"
#include "manifest/context.hpp"
#include "platform/desktop.hpp"

namespace brindle::gtk {

class GtkDesktop;

// The window `main` around its web view. The `platform::Window` calls are safe from any thread;
// the rest is main thread only.
class GtkMainWindow final : public platform::Window {
  public:
    // Builds the hidden, realized window from `manifest` around `view`.
    static std::shared_ptr<GtkMainWindow> create(std::weak_ptr<GtkDesktop> desktop,
                                                 const manifest::WindowManifest& manifest,
                                                 WebKitWebView* view);
    GtkMainWindow(std::weak_ptr<GtkDesktop> desktop, GtkWindow* window, WebKitWebView* view);
    ~GtkMainWindow() override;

    std::string label() const override { return "main"; }
    platform::Outcome<void> show() override;
    platform::Outcome<void> hide() override;
    platform::Outcome<void> unminimize() override;
    platform::Outcome<void> set_focus() override;
    platform::Outcome<bool> is_visible() override;
    platform::Outcome<bool> is_focused() override;
    platform::Outcome<platform::PhysicalSize> outer_size() override;
    platform::Outcome<double> scale_factor() override;
    platform::Outcome<void> set_position(platform::LogicalPosition position) override;
    platform::Outcome<void> set_background_color(platform::Rgba color) override;
    platform::Outcome<void> set_webview_background_color(platform::Rgba color) override;
    platform::Outcome<void> set_shadow(bool enabled) override;
    platform::Outcome<void> set_effects(platform::WindowEffects effects) override;
    platform::Outcome<void> set_corner_radius(double radius) override;

    // Main thread only.
    GtkWindow* gtk_window() const { return window_; }
    WebKitWebView* web_view() const { return view_; }
    platform::Rgba background() const { return background_; }
    // A move with the pointer, started where the pointer is.
    platform::Outcome<void> start_dragging();
    platform::Outcome<void> toggle_maximize();
    // The window is being destroyed: its handlers are gone and every later call answers that it
    // has gone.
    void forget();

  private:
    template <typename Fn>
    auto on_main(Fn fn) -> std::invoke_result_t<Fn&>;
    void report(platform::WindowEvent::Kind kind, bool* prevent_close);

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data);
    static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data);
    static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data);
    static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer data);
    static void on_scale_changed(GObject*, GParamSpec*, gpointer data);
    static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data);

    std::weak_ptr<GtkDesktop> desktop_;
    GtkWindow* window_;
    WebKitWebView* view_;
    platform::Rgba background_{};
    ObjectRef<GSignalGroup> signals_;
};

}  // namespace brindle::gtk
