#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "gtk/application.hpp"
#include "gtk/bridge.hpp"
#include "gtk/content_lock.hpp"
#include "gtk/gobject.hpp"
#include "gtk/main_queue.hpp"
#include "gtk/main_window.hpp"
#include "gtk/platform_operations.hpp"
#include "gtk/status_item.hpp"

namespace brindle::gtk {

// The desktop on GTK. Created on the main thread after GTK is initialised; `close` (or the end
// of the main loop) destroys the window.
class GtkDesktop final : public platform::Desktop, public std::enable_shared_from_this<GtkDesktop> {
  public:
    // Builds the web context with the scheme and the storage, the window and its view, and
    // starts loading the start page; the window stays hidden.
    static std::shared_ptr<GtkDesktop> create(DesktopOptions options);
    ~GtkDesktop() override;

    void emit(std::string_view name, std::string_view payload_json) noexcept override;
    std::shared_ptr<platform::Window> window(std::string_view label) override;
    std::shared_ptr<platform::StatusItem> status_item(std::string_view id) override;
    platform::Outcome<std::shared_ptr<platform::StatusItem>> create_status_item(
        platform::StatusItemSpec spec) override;
    void set_window_event_handler(
        std::function<void(platform::Window&, platform::WindowEvent&)> handler) override;
    platform::Outcome<void> set_activation_policy(platform::ActivationPolicy policy) override;
    bool run_on_main(platform::Task fn) override;
    // A GLib time-out on the default main context whose task then joins the main queue.
    bool run_on_main_after(std::chrono::milliseconds delay, platform::Task fn) override;
    bool is_main_thread() const override;
    // From the monitor GDK finds at the point (the nearest one when none holds it).
    platform::Outcome<platform::LogicalRect> work_area_at(platform::LogicalPosition point) override;
    // The monitor GDK finds under the seat's pointer, else the primary one, else the first.
    platform::Outcome<platform::LogicalRect> pointer_work_area() override;
    void exit(int code) override;

    // The page's events for a task that may outlive the desktop: what it emits after the
    // desktop has gone is dropped, and it never keeps the desktop alive.
    std::shared_ptr<events::EventSink> event_sink();

    platform::AppHandle handle() {
        return platform::AppHandle(shared_from_this(), options_.runtime, options_.state);
    }
    std::shared_ptr<GtkMainWindow> main_window() const { return window_; }
    const std::shared_ptr<MainQueue>& queue() const { return queue_; }
    // Destroys the status item and the window, and ends the queue (main thread).
    void close();
    // The application was activated by a launch (main thread).
    void relaunched();
    // The status item's menu item `id` was asked for by a desktop action (main thread); nothing
    // without a status item.
    void choose_menu_item(const std::string& id);

    // Layer internals, main thread only.
    void deliver_event(const std::string& name, const std::string& payload_json);
    void report_window_event(platform::WindowEvent::Kind kind, bool* prevent_close);
    const DesktopOptions& options() const { return options_; }
    const ContentLock& content_lock() const { return lock_; }

  private:
    explicit GtkDesktop(DesktopOptions options);
    void build();
    // Where every message of the page goes: platform operations, or the application's commands.
    void route(std::string name, std::string args_json, CommandReply reply);

    DesktopOptions options_;
    std::shared_ptr<MainQueue> queue_ = std::make_shared<MainQueue>();
    std::thread::id main_thread_ = std::this_thread::get_id();
    ContentLock lock_;
    Bridge bridge_;
    PlatformOperations operations_{*this};
    ObjectRef<WebKitWebContext> web_context_;
    std::shared_ptr<GtkMainWindow> window_;
    std::function<void(platform::Window&, platform::WindowEvent&)> window_event_handler_;
    // The one status item; read from any thread.
    mutable std::mutex status_mutex_;
    std::shared_ptr<GtkStatusItem> status_item_;
};

}  // namespace brindle::gtk
