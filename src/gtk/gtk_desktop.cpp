#include "gtk/gtk_desktop.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <utility>

#include "commands/dispatch.hpp"
#include "gtk/asset_scheme.hpp"
#include "gtk/work_area.hpp"
#include "platform/writer_guard.hpp"

namespace brindle::gtk {

namespace {

constexpr std::chrono::seconds kWorkAreaTimeout{5};

std::filesystem::path default_data_dir(const manifest::AppContext& context) {
    return std::filesystem::path(g_get_user_data_dir()) / context.manifest.identifier;
}

// Queues the event for the main thread, which hands it to the page if the desktop is still
// there.
void post_event(MainQueue& queue, std::weak_ptr<GtkDesktop> desktop, std::string_view name,
                std::string_view payload_json) noexcept {
    try {
        (void)queue.post([desktop = std::move(desktop), name = std::string(name),
                          payload = std::string(payload_json)] {
            if (auto self = desktop.lock()) self->deliver_event(name, payload);
        });
    } catch (...) {
        // A failed emit is dropped.
    }
}

class QueuedSink final : public events::EventSink {
  public:
    QueuedSink(std::shared_ptr<MainQueue> queue, std::weak_ptr<GtkDesktop> desktop)
        : queue_(std::move(queue)), desktop_(std::move(desktop)) {}
    void emit(std::string_view name, std::string_view payload_json) noexcept override {
        post_event(*queue_, desktop_, name, payload_json);
    }

  private:
    std::shared_ptr<MainQueue> queue_;
    std::weak_ptr<GtkDesktop> desktop_;
};

}  // namespace

GtkDesktop::GtkDesktop(DesktopOptions options)
    : options_(std::move(options)),
      lock_(options_.context),
      bridge_(queue_, [this](std::string name, std::string args, CommandReply reply) {
          route(std::move(name), std::move(args), std::move(reply));
      }) {}

std::shared_ptr<GtkDesktop> GtkDesktop::create(DesktopOptions options) {
    std::shared_ptr<GtkDesktop> desktop(new GtkDesktop(std::move(options)));
    desktop->build();
    return desktop;
}

GtkDesktop::~GtkDesktop() { close(); }

void GtkDesktop::build() {
    const manifest::AppContext& context = *options_.context;
    const manifest::WindowManifest* manifest = context.window("main");
    if (manifest == nullptr) return;

    // Storage that outlives the process, so the page's local storage survives a restart.
    const std::filesystem::path data_dir =
        options_.data_dir.empty() ? default_data_dir(context) : options_.data_dir;
    const std::string data_text = (data_dir / "webkit").string();
    const std::string cache_text = (data_dir / "webkit-cache").string();
    g_autoptr(WebKitWebsiteDataManager) data =
        webkit_website_data_manager_new("base-data-directory", data_text.c_str(),
                                        "base-cache-directory", cache_text.c_str(), nullptr);
    web_context_ = adopt(webkit_web_context_new_with_website_data_manager(data));
    // The scheme exists before any view can load from it.
    AssetScheme::register_on(web_context_.get(), options_.context);

    ObjectRef<WebKitSettings> settings = lock_.settings();
    auto* view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(), "user-content-manager",
        bridge_.content_manager(), "settings", settings.get(), nullptr));
    lock_.attach(view);
    bridge_.set_view(view);
    window_ = GtkMainWindow::create(
        weak_from_this(), *manifest, context.default_window_icon, view,
        manifest::start_url(context.manifest, *manifest, manifest::is_development_build()));
    // Nothing loads before the filter holds the page to our own addresses.
    lock_.install_filter(data_dir / "content-filters", bridge_.content_manager(),
                         [desktop = weak_from_this()] {
                             auto self = desktop.lock();
                             if (self && self->window_) self->window_->load_start_page();
                         });
}

void GtkDesktop::close() {
    std::shared_ptr<GtkStatusItem> item;
    {
        std::lock_guard lock(status_mutex_);
        item = std::move(status_item_);
    }
    if (item) item->close();
    queue_->end();
    bridge_.set_view(nullptr);
    if (!window_) return;
    GtkWindow* window = window_->gtk_window();
    window_->forget();
    window_.reset();
    if (window != nullptr) gtk_widget_destroy(GTK_WIDGET(window));
}

void GtkDesktop::emit(std::string_view name, std::string_view payload_json) noexcept {
    post_event(*queue_, weak_from_this(), name, payload_json);
}

std::shared_ptr<events::EventSink> GtkDesktop::event_sink() {
    return std::make_shared<QueuedSink>(queue_, weak_from_this());
}

void GtkDesktop::deliver_event(const std::string& name, const std::string& payload_json) {
    bridge_.deliver(name, payload_json);
}

void GtkDesktop::route(std::string name, std::string args_json, CommandReply reply) {
    if (name.starts_with("platform.")) {
        operations_.run(name, std::move(args_json), std::move(reply));
        return;
    }
    if (!options_.dispatcher) {
        reply(std::unexpected(commands::command_not_found_text(name)));
        return;
    }
    options_.dispatcher(handle(), std::move(name), std::move(args_json), std::move(reply));
}

void GtkDesktop::report_window_event(platform::WindowEvent::Kind kind, bool* prevent_close) {
    if (!window_ || !window_event_handler_) return;
    platform::WindowEvent event{kind, false};
    window_event_handler_(*window_, event);
    if (prevent_close != nullptr) *prevent_close = event.prevent_close;
}

std::shared_ptr<platform::Window> GtkDesktop::window(std::string_view label) {
    if (label != "main") return nullptr;
    return window_;
}

std::shared_ptr<platform::StatusItem> GtkDesktop::status_item(std::string_view id) {
    std::lock_guard lock(status_mutex_);
    if (!status_item_ || status_item_->id() != id) return nullptr;
    return status_item_;
}

// The one place the status item is made.
platform::Outcome<std::shared_ptr<platform::StatusItem>> GtkDesktop::create_status_item(
    platform::StatusItemSpec spec) {
    if (!is_main_thread()) {
        auto made = handle().run_on_main_sync(
            [this, spec = std::move(spec)]() mutable {
                return create_status_item(std::move(spec));
            },
            std::chrono::seconds(5));
        if (!made) return std::unexpected(made.error());
        return std::move(*made);
    }
    std::lock_guard lock(status_mutex_);
    // The item's objects on the session bus exist once per process.
    if (status_item_) return std::unexpected("status item " + status_item_->id() + " exists");
    auto item =
        GtkStatusItem::create(weak_from_this(), std::move(spec),
                              {options_.status_host_wait, options_.context->manifest.product_name});
    if (!item) return std::unexpected(item.error());
    status_item_ = std::move(*item);
    return status_item_;
}

void GtkDesktop::relaunched() {
    std::shared_ptr<GtkStatusItem> item;
    {
        std::lock_guard lock(status_mutex_);
        item = status_item_;
    }
    if (item) item->relaunched();
}

void GtkDesktop::choose_menu_item(const std::string& id) {
    std::shared_ptr<GtkStatusItem> item;
    {
        std::lock_guard lock(status_mutex_);
        item = status_item_;
    }
    if (item) item->choose(id);
}

void GtkDesktop::set_window_event_handler(
    std::function<void(platform::Window&, platform::WindowEvent&)> handler) {
    window_event_handler_ = std::move(handler);
}

// No Dock here: the window already stays out of the task bar and the pager.
platform::Outcome<void> GtkDesktop::set_activation_policy(platform::ActivationPolicy) { return {}; }

bool GtkDesktop::run_on_main(platform::Task fn) { return queue_->post(std::move(fn)); }

bool GtkDesktop::run_on_main_after(std::chrono::milliseconds delay, platform::Task fn) {
    struct Delayed {
        std::weak_ptr<MainQueue> queue;
        platform::Task task;
    };
    // The time-out is made on the main thread and hands its task back to the queue, so a task
    // never runs after the loop has ended.
    return queue_->post([queue = std::weak_ptr(queue_), delay, fn = std::move(fn)]() mutable {
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::int64_t>(delay.count(), 0)),
            [](gpointer data) -> gboolean {
                auto& delayed = *static_cast<Delayed*>(data);
                if (auto live = delayed.queue.lock()) (void)live->post(std::move(delayed.task));
                return G_SOURCE_REMOVE;
            },
            new Delayed{std::move(queue), std::move(fn)},
            [](gpointer data) { delete static_cast<Delayed*>(data); });
    });
}

namespace {

platform::Outcome<platform::LogicalRect> work_area_of(GdkMonitor* monitor) {
    if (monitor == nullptr) return std::unexpected(std::string("no monitor"));
    return monitor_work_area(monitor);
}

}  // namespace

platform::Outcome<platform::LogicalRect> GtkDesktop::work_area_at(platform::LogicalPosition point) {
    auto answer = handle().run_on_main_sync(
        [point]() -> platform::Outcome<platform::LogicalRect> {
            GdkDisplay* display = gdk_display_get_default();
            return work_area_of(display == nullptr
                                    ? nullptr
                                    : gdk_display_get_monitor_at_point(
                                          display, static_cast<int>(std::lround(point.x)),
                                          static_cast<int>(std::lround(point.y))));
        },
        kWorkAreaTimeout);
    if (!answer) return std::unexpected(answer.error());
    return std::move(*answer);
}

platform::Outcome<platform::LogicalRect> GtkDesktop::pointer_work_area() {
    auto answer = handle().run_on_main_sync(
        []() -> platform::Outcome<platform::LogicalRect> {
            GdkDisplay* display = gdk_display_get_default();
            if (display == nullptr) return std::unexpected(std::string("no monitor"));
            GdkSeat* seat = gdk_display_get_default_seat(display);
            GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
            if (pointer != nullptr) {
                GdkScreen* screen = nullptr;
                int x = 0;
                int y = 0;
                gdk_device_get_position(pointer, &screen, &x, &y);
                if (screen != nullptr)
                    return work_area_of(gdk_display_get_monitor_at_point(display, x, y));
            }
            GdkMonitor* primary = gdk_display_get_primary_monitor(display);
            return work_area_of(primary != nullptr ? primary : gdk_display_get_monitor(display, 0));
        },
        kWorkAreaTimeout);
    if (!answer) return std::unexpected(answer.error());
    return std::move(*answer);
}

bool GtkDesktop::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

void GtkDesktop::exit(int code) { platform::end_process(code); }

}  // namespace brindle::gtk
