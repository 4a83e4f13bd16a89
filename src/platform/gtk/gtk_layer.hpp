#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/gtk/gtk_desktop.hpp"

// The layer's objects, for the application's entry point and the layer's own tests.
namespace brindle::platform::gtk {

// The main thread's queue: tasks, events and late replies run in the order they were queued, one
// after another, from a source on the default main context.
class MainQueue : public std::enable_shared_from_this<MainQueue> {
  public:
    // False once the loop has ended (the task is dropped).
    bool post(Task task);
    // Whether nothing waits to run.
    bool empty() const;
    // Runs nothing more: what is queued is dropped.
    void end();

  private:
    static gboolean drain(gpointer data);
    mutable std::mutex mutex_;
    std::deque<Task> tasks_;
    bool scheduled_ = false;
    bool ended_ = false;
};

class GtkDesktop;

// The window `main` and its web view.
class GtkMainWindow final : public Window {
  public:
    GtkMainWindow(std::weak_ptr<GtkDesktop> desktop, GtkWindow* window, WebKitWebView* view);
    ~GtkMainWindow() override;

    std::string label() const override { return "main"; }
    Outcome<void> show() override;
    Outcome<void> hide() override;
    Outcome<void> unminimize() override;
    Outcome<void> set_focus() override;
    Outcome<bool> is_visible() override;
    Outcome<bool> is_focused() override;
    Outcome<PhysicalSize> outer_size() override;
    Outcome<double> scale_factor() override;
    Outcome<void> set_position(LogicalPosition position) override;
    Outcome<void> set_background_color(Rgba color) override;
    Outcome<void> set_webview_background_color(Rgba color) override;
    Outcome<void> set_shadow(bool enabled) override;
    Outcome<void> set_effects(WindowEffects effects) override;
    Outcome<void> set_corner_radius(double radius) override;

    // Main thread only.
    GtkWindow* gtk_window() const { return window_; }
    WebKitWebView* web_view() const { return view_; }
    Rgba background() const { return background_; }
    // The window is being destroyed: every later call answers that it has gone.
    void forget() {
        window_ = nullptr;
        view_ = nullptr;
    }

  private:
    template <typename Fn>
    auto on_main(Fn fn) -> std::invoke_result_t<Fn&>;

    std::weak_ptr<GtkDesktop> desktop_;
    GtkWindow* window_;
    WebKitWebView* view_;
    Rgba background_{};
};

// The desktop on GTK. Created on the main thread after GTK is initialised; `close` (or the end
// of the main loop) destroys the window.
class GtkDesktop final : public Desktop, public std::enable_shared_from_this<GtkDesktop> {
  public:
    // Builds the web context with the scheme and the storage, the window and its view, and
    // starts loading the start page; the window stays hidden.
    static std::shared_ptr<GtkDesktop> create(DesktopOptions options);
    ~GtkDesktop() override;

    void emit(std::string_view name, std::string_view payload_json) noexcept override;
    std::shared_ptr<Window> window(std::string_view label) override;
    std::shared_ptr<StatusItem> status_item(std::string_view id) override;
    Outcome<std::shared_ptr<StatusItem>> create_status_item(StatusItemSpec spec) override;
    void set_window_event_handler(std::function<void(Window&, WindowEvent&)> handler) override;
    Outcome<void> set_activation_policy(ActivationPolicy policy) override;
    bool run_on_main(Task fn) override;
    bool is_main_thread() const override;
    void exit(int code) override;

    AppHandle handle() { return AppHandle(shared_from_this(), options_.runtime); }
    std::shared_ptr<GtkMainWindow> main_window() const { return window_; }
    const std::shared_ptr<MainQueue>& queue() const { return queue_; }
    // Destroys the window and ends the queue (main thread).
    void close();

    // Layer internals, main thread only.
    void deliver_event(const std::string& name, const std::string& payload_json);
    void handle_message(JSCValue* message, WebKitScriptMessageReply* reply);
    void report_window_event(WindowEvent::Kind kind, bool* prevent_close);
    const DesktopOptions& options() const { return options_; }
    // How many navigations the content lock has refused, in any frame.
    int refused_navigations() const { return refused_navigations_; }
    void count_refused_navigation() { ++refused_navigations_; }

  private:
    explicit GtkDesktop(DesktopOptions options);
    void build();
    void run_platform_operation(const std::string& name, CommandReply reply);

    DesktopOptions options_;
    std::shared_ptr<MainQueue> queue_ = std::make_shared<MainQueue>();
    std::thread::id main_thread_ = std::this_thread::get_id();
    WebKitWebContext* web_context_ = nullptr;
    std::shared_ptr<GtkMainWindow> window_;
    std::function<void(Window&, WindowEvent&)> window_event_handler_;
    int refused_navigations_ = 0;
};

}  // namespace brindle::platform::gtk
