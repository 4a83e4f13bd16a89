#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "gtk/color_scheme.hpp"
#include "gtk/gobject.hpp"
#include "gtk/monitor_watch.hpp"
#include "manifest/context.hpp"
#include "platform/desktop.hpp"

namespace brindle::gtk {

class GtkDesktop;

// The window `main` around its web view. The `platform::Window` calls are safe from any thread;
// the rest is main thread only.
class GtkMainWindow final : public platform::Window {
  public:
    // Builds the hidden, realized window from `manifest` with the icon `default_icon` around
    // `view`, which loads nothing until `load_start_page`.
    static std::shared_ptr<GtkMainWindow> create(std::weak_ptr<GtkDesktop> desktop,
                                                 const manifest::WindowManifest& manifest,
                                                 const platform::RgbaImage& default_icon,
                                                 WebKitWebView* view, std::string start_url);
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
    // Sizes the window and its view (the view's size request and the window's default size);
    // kept within the definition's minimum and maximum.
    platform::Outcome<void> set_size(platform::LogicalSize size) override;
    platform::Outcome<void> set_background_color(platform::Rgba color) override;
    platform::Outcome<void> set_webview_background_color(platform::Rgba color) override;
    // Not supported: an undecorated X11 window's shadow is the compositor's.
    platform::Outcome<void> set_shadow(bool enabled) override;
    // Paints the header material behind the page, in the system's light or dark appearance
    // (followed while the window lives), clipped to the corner radius.
    platform::Outcome<void> set_effects(platform::WindowEffects effects) override;
    // Rounds the window's corners: its content is clipped to them, and without a compositor the
    // window's bounding and input shapes are cut to them too.
    platform::Outcome<void> set_corner_radius(double radius) override;

    // Main thread only.
    GtkWindow* gtk_window() const { return window_; }
    WebKitWebView* web_view() const { return view_; }
    platform::Rgba background() const { return background_; }
    // The appearance the material and the page follow.
    Appearance appearance() const { return color_scheme_->current(); }
    // Loads the start page into the view, and again whenever its web process ends.
    void load_start_page();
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
    // Asks GTK for the window's size in points (width, height).
    void apply_size(std::array<int, 2> size);

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data);
    static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data);
    static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data);
    static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer data);
    static void on_scale_changed(GObject*, GParamSpec*, gpointer data);
    static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data);
    static gboolean on_draw_after(GtkWidget*, cairo_t* cr, gpointer data);
    static void on_size_allocate(GtkWidget*, GdkRectangle*, gpointer data);
    static void on_composited_changed(GdkScreen*, gpointer data);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                          gpointer data);
    bool composited() const;
    // Whether the display's input focus is still this window's: a focus loss then is a grab of
    // the keyboard (a menu opened over the window), not the focus going to another window.
    bool holds_input_focus() const;
    // Checks, until the window has the focus again, whether the focus has gone to another
    // window meanwhile, and reports the loss then.
    void watch_lent_focus();
    static gboolean on_lent_focus_check(gpointer data);
    // Cuts the window's shapes to its rounded outline without a compositor; removes them with one.
    void update_shape();

    std::weak_ptr<GtkDesktop> desktop_;
    GtkWindow* window_;
    WebKitWebView* view_;
    // Between the window and the view, holding the window's size.
    GtkWidget* bin_ = nullptr;
    platform::Rgba background_{};
    // The definition's bounds of the window's size, in points.
    platform::LogicalSize min_size_{};
    platform::LogicalSize max_size_{};
    bool resizable_ = false;
    double corner_radius_ = 0;
    bool material_ = false;
    // A move that `start_dragging` asked the window manager for may be under way.
    bool moving_ = false;
    // The check of a focus lent to a grab, while one is armed.
    guint lent_focus_timer_ = 0;
    // Shown again and not given the focus since: the window manager answers a show when it
    // can, and a focus loss it reports meanwhile is the last showing's (the hide's).
    bool focus_to_come_ = false;
    double material_radius_ = 0;
    std::string start_url_;
    bool started_ = false;
    std::unique_ptr<ColorScheme> color_scheme_;
    // Reports the monitors' changes to the window-event handler.
    std::unique_ptr<MonitorWatch> monitors_;
    ObjectRef<GSignalGroup> signals_;
    ObjectRef<GSignalGroup> view_signals_;
    ObjectRef<GSignalGroup> screen_signals_;
};

}  // namespace brindle::gtk
