/*
 * Runs the app's single "main" window on GTK 3 and WebKitGTK. `build` makes a hidden, realized
 * window holding one web view, which loads its assets from a custom scheme and gets the `__ipc`
 * bridge script at document start. Page messages come in through `handle_message`: names starting
 * "platform." are handled here, and all others go to the dispatcher. Replies, emitted events and
 * window calls all reach the main thread through one `MainQueue`, which runs tasks on the GLib
 * default context in the order they were posted. `run_application` drives the `GtkApplication`:
 * startup creates the desktop and holds the app, and after the loop ends the desktop is closed.
 */
#include <glib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/gtk/gtk_layer.hpp"
#include "platform/writer_guard.hpp"

namespace brindle::platform::gtk {

namespace {

using namespace std::chrono_literals;

// The page's end of the bridge, injected at document start in the top frame only. Replies are
// JSON text parsed here; a rejection becomes an Error carrying the plain text. Listeners get the
// parsed payload, in the order they were added.
constexpr const char* kIpcShim = R"js((() => {
  if (window.__ipc) return;
  const handler = window.webkit.messageHandlers.brindle;
  const listeners = new Map();
  const errorOf = (reason) =>
    new Error(typeof reason === "string" ? reason : reason && reason.message ? reason.message : String(reason));
  const invoke = (cmd, args) =>
    handler.postMessage({ cmd: String(cmd), args: args == null ? {} : args }).then(
      (text) => (typeof text === "string" ? JSON.parse(text) : text ?? null),
      (reason) => { throw errorOf(reason); });
  const emit = (name, payloadJson) => {
    const list = listeners.get(name);
    if (!list || list.length === 0) return;
    const payload = JSON.parse(payloadJson);
    for (const entry of list.slice()) {
      try { entry.handler(payload); } catch (error) { console.error(error); }
    }
  };
  const listen = (name, handler) => {
    const entry = { handler };
    const list = listeners.get(name) ?? [];
    list.push(entry);
    listeners.set(name, list);
    return Promise.resolve(() => {
      const current = listeners.get(name);
      const at = current ? current.indexOf(entry) : -1;
      if (at >= 0) current.splice(at, 1);
    });
  };
  Object.defineProperty(window, "__ipc", {
    value: Object.freeze({ invoke, emit, listen, label: "main", inApp: true }),
    writable: false,
    configurable: false,
  });
  const onRegion = (event) =>
    event.button === 0 && event.target instanceof Element &&
    event.target.getAttribute("data-drag-region") === "true";
  window.addEventListener("mousedown", (event) => {
    if (!onRegion(event) || event.detail !== 1) return;
    invoke("platform.window.startDragging", {}).catch((error) => console.error(error));
  });
  window.addEventListener("dblclick", (event) => {
    if (!onRegion(event)) return;
    invoke("platform.window.toggleMaximize", {}).catch((error) => console.error(error));
  });
})();)js";

// Each `GtkMainWindow` call waits at most this long for the main thread to run it; past that, the
// caller gets the error from `run_on_main_sync` instead of a result.
constexpr auto kWindowCallTimeout = 5s;
// Returned when the desktop has been dropped, or when the window was forgotten by `close`, before
// a call could run.
constexpr std::string_view kWindowGoneText = "window has gone";
constexpr std::string_view kNotSupportedText = "not supported";

// One command's reply object, answered once. Held by the `CommandReply` the dispatcher gets; the
// WebKit objects are touched on the main thread only.
class ReplySlot {
  public:
    // Takes its own references on the reply and the JS context so both outlive the signal
    // handler's return; `finish` drops them again.
    ReplySlot(std::shared_ptr<MainQueue> queue, std::thread::id main_thread,
              WebKitScriptMessageReply* reply, JSCContext* context, std::string name)
        : queue_(std::move(queue)),
          main_thread_(main_thread),
          reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))),
          name_(std::move(name)) {}
    ReplySlot(const ReplySlot&) = delete;
    ReplySlot& operator=(const ReplySlot&) = delete;

    // A slot dropped unanswered (every copy of its `CommandReply` destroyed without a call) still
    // settles the page's promise, so the page's `invoke` rejects instead of waiting forever.
    ~ReplySlot() {
        if (!answered_.load()) answer(std::unexpected("command " + name_ + " gave no reply"));
    }

    // The `exchange` lets only the first call through, from any thread; later calls and the
    // destructor do nothing. The pointers are moved out so that the one task or inline call owns
    // them.
    void answer(CommandResult result) {
        if (answered_.exchange(true)) return;
        auto* reply = std::exchange(reply_, nullptr);
        auto* context = std::exchange(context_, nullptr);
        // Inline only when nothing queued before it could be overtaken.
        if (std::this_thread::get_id() == main_thread_ && queue_->empty()) {
            finish(reply, context, result);
            return;
        }
        // Queued behind earlier tasks, so a reply answered after an `emit` reaches the page after
        // that event does.
        auto task = [reply, context, result = std::move(result)]() mutable {
            finish(reply, context, result);
        };
        // A loop that has ended answers nothing more; the process is going.
        (void)queue_->post(std::move(task));
    }

  private:
    // A success reaches the page as a JS string, which the shim's `JSON.parse` turns back into a
    // value; for example "null" becomes null. An error reaches the page as a rejection message,
    // which the shim wraps in an Error.
    static void finish(WebKitScriptMessageReply* reply, JSCContext* context,
                       const CommandResult& result) {
        if (result) {
            JSCValue* value = jsc_value_new_string(context, result->c_str());
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
        } else {
            webkit_script_message_reply_return_error_message(reply, result.error().c_str());
        }
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    }

    std::shared_ptr<MainQueue> queue_;
    std::thread::id main_thread_;
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    std::string name_;
    std::atomic<bool> answered_{false};
};

// Gives an empty text for a missing or non-string value, so a message whose `cmd` is no string
// runs as the command "".
std::string value_text(JSCValue* value) {
    if (value == nullptr || !jsc_value_is_string(value)) return {};
    gchar* text = jsc_value_to_string(value);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// A missing or undefined value, or one `jsc_value_to_json` cannot render, becomes "{}".
std::string value_json(JSCValue* value) {
    if (value == nullptr || jsc_value_is_undefined(value)) return "{}";
    gchar* json = jsc_value_to_json(value, 0);
    std::string out = json ? json : "{}";
    g_free(json);
    return out;
}

// Whether the content lock lets the view go to `uri`: our own scheme, or the empty page.
bool navigation_allowed(const manifest::AppContext& context, const char* uri) {
    if (uri == nullptr) return false;
    const std::string_view text(uri);
    if (text == "about:blank") return true;
    const manifest::WindowManifest* window = context.window("main");
    if (window == nullptr) return false;
    if (manifest::is_development_build()) {
        const std::string& dev = context.manifest.build.development_url;
        if (!dev.empty() && text.starts_with(dev)) return true;
    }
    const char* scheme = g_uri_peek_scheme(uri);
    return scheme != nullptr && window->content_lock.scheme == scheme;
}

// Returning TRUE means the decision was taken here. Navigations are used or ignored (and counted),
// and new-window requests are always ignored; any other type, such as a response decision, returns
// FALSE and keeps WebKit's default.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    const auto& context = *static_cast<GtkDesktop*>(data)->options().context;
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(
                    WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri =
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            if (navigation_allowed(context, uri)) {
                webkit_policy_decision_use(decision);
            } else {
                static_cast<GtkDesktop*>(data)->count_refused_navigation();
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        default:
            return FALSE;
    }
}

// Returning no widget means WebKit creates no new view, so requests for a new window open nothing.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// TRUE suppresses the context menu everywhere in the view.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
    return TRUE;
}

// TRUE tells WebKit that this handler answers the message; the `ReplySlot` built in
// `handle_message` keeps the reply alive until it does.
gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer data) {
    static_cast<GtkDesktop*>(data)->handle_message(message, reply);
    return TRUE;
}

// Serves the asset table under brindle://localhost/: the decoded bytes with their MIME type, or
// 404 for a key outside the table. No content-security policy goes with any of them.
void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
    // `data` is the heap `shared_ptr` registered in `build`, which keeps the context alive for as
    // long as the scheme stays registered.
    const auto& context = **static_cast<std::shared_ptr<const manifest::AppContext>*>(data);
    const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    const manifest::AssetEntry* entry = nullptr;
    std::optional<std::string> bytes;
    // Only a URI with this exact prefix is looked up; any other URI, even with a known path, is
    // answered with 404.
    if (uri.starts_with("brindle://localhost/") && path != nullptr) {
        entry = context.assets.find(path);
        // An entry whose bytes cannot be produced also ends in 404, since only `bytes` decides the
        // status below.
        if (entry != nullptr) bytes = context.assets.get(path);
    }
    GBytes* body = nullptr;
    if (bytes) {
        // The text is moved to the heap so GBytes can point at it without copying; the free
        // function deletes it when the last reference to the bytes goes.
        auto* owned = new std::string(std::move(*bytes));
        body = g_bytes_new_with_free_func(
            owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
            owned);
    } else {
        // A 404 answers with an empty body of size 0.
        body = g_bytes_new_static("", 0);
    }
    // The size is read before the local reference is dropped; the memory stream keeps its own
    // reference to the bytes.
    const auto size = static_cast<gint64>(g_bytes_get_size(body));
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    g_bytes_unref(body);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    g_object_unref(stream);
    // `entry` is non-null whenever `bytes` is set, because the bytes are only fetched after the
    // entry is found.
    const std::string mime = bytes ? std::string(entry->mime_type) : "text/plain";
    if (bytes) {
        webkit_uri_scheme_response_set_status(response, 200, "OK");
    } else {
        webkit_uri_scheme_response_set_status(response, 404, "Not Found");
    }
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    // The page sees the type as a header too; nothing else is sent, no policy above all.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", mime.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

// The window event handler may set `prevent`; TRUE stops GTK's default destruction of the window.
// With no window or handler, `prevent` stays false and the close goes ahead.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    bool prevent = false;
    static_cast<GtkDesktop*>(data)->report_window_event(WindowEvent::Kind::CloseRequested,
                                                        &prevent);
    return prevent ? TRUE : FALSE;
}

// FALSE lets GTK's own handling of the event go on after it has been reported; the other
// notifications below do the same.
gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<GtkDesktop*>(data)->report_window_event(WindowEvent::Kind::Focused, nullptr);
    return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<GtkDesktop*>(data)->report_window_event(WindowEvent::Kind::Unfocused, nullptr);
    return FALSE;
}

// A configure event also follows a resize, and it is reported as Moved as well.
gboolean on_configure(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<GtkDesktop*>(data)->report_window_event(WindowEvent::Kind::Moved, nullptr);
    return FALSE;
}

void on_scale_changed(GObject*, GParamSpec*, gpointer data) {
    static_cast<GtkDesktop*>(data)->report_window_event(WindowEvent::Kind::ScaleChanged, nullptr);
}

// The window's own background: the colour set for it, painted over whatever was there, so a
// transparent colour leaves the pixels transparent.
gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
    // Before the window object exists, a default `Rgba` is painted.
    auto window = static_cast<GtkDesktop*>(data)->main_window();
    const Rgba color = window ? window->background() : Rgba{};
    cairo_save(cr);
    cairo_set_source_rgba(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0,
                          color.alpha / 255.0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
    return FALSE;
}

// Maps each 0–255 channel to 0–1: 255 becomes 1.0 and 128 about 0.502.
GdkRGBA to_gdk(Rgba color) {
    return GdkRGBA{color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0};
}

// The XDG user data directory joined with the app's identifier, e.g.
// "~/.local/share/<identifier>".
std::filesystem::path default_data_dir(const manifest::AppContext& context) {
    return std::filesystem::path(g_get_user_data_dir()) / context.manifest.identifier;
}

}  // namespace

// For example "platform.window.startDragging not allowed: the window \"main\" has no permission
// for it".
std::string permission_error_text(std::string_view operation) {
    return std::string(operation) + " not allowed: the window \"main\" has no permission for it";
}

// MainQueue

bool MainQueue::post(Task task) {
    // Checking `ended_` and pushing happen under one lock, so no task gets in after `end`. After
    // `end`, the task is dropped and false is returned. Only the first post since the last drain
    // makes a source; later ones are picked up by that same drain.
    std::lock_guard lock(mutex_);
    if (ended_) return false;
    tasks_.push_back(std::move(task));
    if (!scheduled_) {
        scheduled_ = true;
        // A source of our own rather than g_main_context_invoke, which would run the task at
        // once on the main thread, ahead of what is already queued.
        GSource* source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        // The source holds a `shared_ptr` to the queue, so the queue lives until the source is
        // removed and this destroy function deletes it.
        g_source_set_callback(
            source, &MainQueue::drain, new std::shared_ptr<MainQueue>(shared_from_this()),
            [](gpointer p) { delete static_cast<std::shared_ptr<MainQueue>*>(p); });
        g_source_attach(source, g_main_context_default());
        g_source_unref(source);
    }
    return true;
}

// `ReplySlot::answer` uses this to decide whether an inline reply could overtake queued work.
bool MainQueue::empty() const {
    std::lock_guard lock(mutex_);
    return tasks_.empty();
}

// The dropped tasks are destroyed only after the lock is released. A task's captures may post from
// their destructors (an unanswered `ReplySlot` does), and doing that under the non-recursive mutex
// would deadlock; here such a post just returns false.
void MainQueue::end() {
    std::deque<Task> dropped;
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        dropped.swap(tasks_);
    }
}

// Takes one task at a time under the lock and runs it unlocked, so a task may post more; those run
// in the same pass. `scheduled_` is cleared under the lock when the queue is empty, so a post
// racing with the end of the drain schedules a fresh source. A throwing task is logged and the
// loop goes on.
gboolean MainQueue::drain(gpointer data) {
    auto& self = **static_cast<std::shared_ptr<MainQueue>*>(data);
    for (;;) {
        Task task;
        {
            std::lock_guard lock(self.mutex_);
            if (self.tasks_.empty()) {
                self.scheduled_ = false;
                return G_SOURCE_REMOVE;
            }
            task = std::move(self.tasks_.front());
            self.tasks_.pop_front();
        }
        try {
            task();
        } catch (...) {
            std::fprintf(stderr, "%s\n", describe_panic(std::current_exception()).c_str());
        }
    }
}

// GtkMainWindow

GtkMainWindow::GtkMainWindow(std::weak_ptr<GtkDesktop> desktop, GtkWindow* window,
                             WebKitWebView* view)
    : desktop_(std::move(desktop)), window_(window), view_(view) {}

GtkMainWindow::~GtkMainWindow() = default;

// The desktop is locked first: if it is gone, the call fails with "window has gone" without
// touching the main thread. On the main thread a forgotten window gives the same error. Otherwise
// the error from `run_on_main_sync`, such as a timeout, comes back as the error text.
template <typename Fn>
auto GtkMainWindow::on_main(Fn fn) -> std::invoke_result_t<Fn&> {
    using R = std::invoke_result_t<Fn&>;
    auto desktop = desktop_.lock();
    if (!desktop) return R(std::unexpect, std::string(kWindowGoneText));
    auto outcome = AppHandle(desktop, nullptr)
                       .run_on_main_sync(
                           [this, fn = std::move(fn)]() mutable -> R {
                               if (window_ == nullptr) {
                                   return R(std::unexpect, std::string(kWindowGoneText));
                               }
                               return fn();
                           },
                           kWindowCallTimeout);
    if (!outcome) return R(std::unexpect, outcome.error());
    return std::move(*outcome);
}

Outcome<void> GtkMainWindow::show() {
    return on_main([this]() -> Outcome<void> {
        gtk_widget_show(GTK_WIDGET(window_));
        return {};
    });
}

Outcome<void> GtkMainWindow::hide() {
    return on_main([this]() -> Outcome<void> {
        gtk_widget_hide(GTK_WIDGET(window_));
        return {};
    });
}

Outcome<void> GtkMainWindow::unminimize() {
    return on_main([this]() -> Outcome<void> {
        gtk_window_deiconify(window_);
        return {};
    });
}

// `gtk_window_present` raises the window and asks for focus; it also shows a hidden window.
Outcome<void> GtkMainWindow::set_focus() {
    return on_main([this]() -> Outcome<void> {
        gtk_window_present(window_);
        return {};
    });
}

Outcome<bool> GtkMainWindow::is_visible() {
    return on_main(
        [this]() -> Outcome<bool> { return gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE; });
}

Outcome<bool> GtkMainWindow::is_focused() {
    return on_main([this]() -> Outcome<bool> { return gtk_window_is_active(window_) != FALSE; });
}

// The logical size times GTK's integer scale factor: 800×600 at scale 2 gives 1600×1200. A
// negative size is clamped to 0.
Outcome<PhysicalSize> GtkMainWindow::outer_size() {
    return on_main([this]() -> Outcome<PhysicalSize> {
        // The window has no frame, so its outer size is its content's.
        int width = 0;
        int height = 0;
        gtk_window_get_size(window_, &width, &height);
        const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
        return PhysicalSize{static_cast<std::uint32_t>(std::max(width, 0) * scale),
                            static_cast<std::uint32_t>(std::max(height, 0) * scale)};
    });
}

// GTK 3 reports only whole scale factors, so this is always an integral value.
Outcome<double> GtkMainWindow::scale_factor() {
    return on_main([this]() -> Outcome<double> {
        return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
    });
}

// `lround` rounds halves away from zero: 10.5 becomes 11 and -0.5 becomes -1.
Outcome<void> GtkMainWindow::set_position(LogicalPosition position) {
    return on_main([this, position]() -> Outcome<void> {
        // GTK places windows in logical points on X11.
        gtk_window_move(window_, static_cast<int>(std::lround(position.x)),
                        static_cast<int>(std::lround(position.y)));
        return {};
    });
}

// `on_draw` reads `background_` through `background()`; queueing a draw makes the new colour
// appear on the next frame.
Outcome<void> GtkMainWindow::set_background_color(Rgba color) {
    return on_main([this, color]() -> Outcome<void> {
        background_ = color;
        gtk_widget_queue_draw(GTK_WIDGET(window_));
        return {};
    });
}

// The view paints its own background separately from the window's `on_draw` colour, so the two can
// differ.
Outcome<void> GtkMainWindow::set_webview_background_color(Rgba color) {
    return on_main([this, color]() -> Outcome<void> {
        const GdkRGBA rgba = to_gdk(color);
        webkit_web_view_set_background_color(view_, &rgba);
        return {};
    });
}

// The compositor draws (or not) the shadows and materials of an undecorated X11 window; GTK has
// no request for them.
Outcome<void> GtkMainWindow::set_shadow(bool) {
    return std::unexpected(std::string(kNotSupportedText));
}

// Effects and corner radius fail in the same way, whatever their argument.
Outcome<void> GtkMainWindow::set_effects(WindowEffects) {
    return std::unexpected(std::string(kNotSupportedText));
}

Outcome<void> GtkMainWindow::set_corner_radius(double) {
    return std::unexpected(std::string(kNotSupportedText));
}

// GtkDesktop

GtkDesktop::GtkDesktop(DesktopOptions options) : options_(std::move(options)) {}

// The object is owned by a `shared_ptr` before `build` runs, because `build` hands
// `weak_from_this()` to the window; inside the constructor that weak pointer would be empty.
std::shared_ptr<GtkDesktop> GtkDesktop::create(DesktopOptions options) {
    std::shared_ptr<GtkDesktop> desktop(new GtkDesktop(std::move(options)));
    desktop->build();
    return desktop;
}

// `close` destroys the window and its view first, and the web context they were built on is
// released only after that.
GtkDesktop::~GtkDesktop() {
    close();
    if (web_context_ != nullptr) g_object_unref(web_context_);
}

// With no "main" window in the manifest this returns at once: `window_` stays null, and
// `window("main")` and startup then find no window.
void GtkDesktop::build() {
    const manifest::AppContext& context = *options_.context;
    const manifest::WindowManifest* manifest = context.window("main");
    if (manifest == nullptr) return;
    const manifest::ContentLock& lock = manifest->content_lock;

    // Storage that outlives the process, so the page's local storage survives a restart.
    const std::filesystem::path data_dir =
        options_.data_dir.empty() ? default_data_dir(context) : options_.data_dir;
    // The page's storage and cache go in two sibling directories under the data directory.
    const std::string data_text = (data_dir / "webkit").string();
    const std::string cache_text = (data_dir / "webkit-cache").string();
    WebKitWebsiteDataManager* data =
        webkit_website_data_manager_new("base-data-directory", data_text.c_str(),
                                        "base-cache-directory", cache_text.c_str(), nullptr);
    web_context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);

    // The scheme exists before any view can load from it. Module scripts and the stylesheet are
    // requested with `crossorigin`, so the scheme is CORS-enabled as well as secure.
    webkit_web_context_register_uri_scheme(
        web_context_, lock.scheme.c_str(), serve_asset,
        new std::shared_ptr<const manifest::AppContext>(options_.context),
        [](gpointer p) { delete static_cast<std::shared_ptr<const manifest::AppContext>*>(p); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, lock.scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, lock.scheme.c_str());

    // The message handler is registered with replies under the name "brindle", matching
    // `window.webkit.messageHandlers.brindle` in the shim; the detailed signal is connected under
    // the same name.
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "brindle",
                                                                           nullptr);
    g_signal_connect(content, "script-message-with-reply-received::brindle",
                     G_CALLBACK(on_script_message), this);
    // Injected at document start, so `window.__ipc` exists before any page script runs; frames
    // other than the top one do not get it.
    WebKitUserScript* shim =
        webkit_user_script_new(kIpcShim, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, shim);
    webkit_user_script_unref(shim);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, lock.developer_extras ? TRUE : FALSE);

    // The view takes its own references on the content manager and the settings, so the local ones
    // are dropped right after.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                              "user-content-manager", content, "settings", settings,
                                              nullptr));
    g_object_unref(content);
    g_object_unref(settings);
    // The view's background is set before the first load, so the first paint already uses the
    // manifest's colour.
    const GdkRGBA clear = to_gdk(manifest->background_color);
    webkit_web_view_set_background_color(view, &clear);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "create", G_CALLBACK(on_create), this);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), this);
    // A dropped file would become a page with the bridge.
    if (lock.file_drops_refused) gtk_drag_dest_unset(GTK_WIDGET(view));
    // Without a size request GTK shrinks the window to the view's natural size.
    gtk_widget_set_size_request(GTK_WIDGET(view), static_cast<int>(manifest->width),
                                static_cast<int>(manifest->height));

    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // The visual cannot change once the window is realized, so it is chosen first.
    if (manifest->transparent) {
        GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window)));
        if (rgba != nullptr) gtk_widget_set_visual(GTK_WIDGET(window), rgba);
        gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
    }
    gtk_window_set_title(window, manifest->title.c_str());
    gtk_window_set_decorated(window, manifest->decorations ? TRUE : FALSE);
    // Minimum and maximum hints are always applied together, using the manifest's numbers as they
    // are.
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(manifest->min_width);
    hints.min_height = static_cast<int>(manifest->min_height);
    hints.max_width = static_cast<int>(manifest->max_width);
    hints.max_height = static_cast<int>(manifest->max_height);
    gtk_window_set_geometry_hints(
        window, nullptr, &hints,
        static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    gtk_window_set_default_size(window, static_cast<int>(manifest->width),
                                static_cast<int>(manifest->height));
    gtk_window_set_resizable(window, manifest->resizable ? TRUE : FALSE);
    gtk_window_set_keep_above(window, manifest->always_on_top ? TRUE : FALSE);
    gtk_window_set_skip_taskbar_hint(window, manifest->skip_taskbar ? TRUE : FALSE);
    // The pager hint follows the same `skip_taskbar` flag as the task bar hint.
    gtk_window_set_skip_pager_hint(window, manifest->skip_taskbar ? TRUE : FALSE);
    gtk_window_set_accept_focus(window, manifest->focusable ? TRUE : FALSE);
    gtk_window_set_focus_on_map(window, manifest->focused ? TRUE : FALSE);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));
    g_signal_connect(window, "draw", G_CALLBACK(on_draw), this);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), this);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), this);
    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(window, "notify::scale-factor", G_CALLBACK(on_scale_changed), this);
    // Realized now, hidden: the window exists on the display and can be placed before its first
    // show.
    gtk_widget_realize(GTK_WIDGET(window));

    // The window object is made only after the window is realized. Its colour goes through the
    // same path as any later call, so `on_draw` finds it set.
    window_ = std::make_shared<GtkMainWindow>(weak_from_this(), window, view);
    window_->set_background_color(manifest->background_color);
    // `start_url` is given the development flag, so a development build can load from its
    // development URL instead of the scheme.
    webkit_web_view_load_uri(
        view,
        manifest::start_url(context.manifest, *manifest, manifest::is_development_build()).c_str());
}

// The queue is ended first, so no queued delivery or reply runs against a window being torn down.
// The GTK pointer is read before `forget`, after which the window's own calls fail with "window
// has gone". A second call only ends the queue again.
void GtkDesktop::close() {
    queue_->end();
    if (!window_) return;
    GtkWindow* window = window_->gtk_window();
    window_->forget();
    window_.reset();
    if (window != nullptr) gtk_widget_destroy(GTK_WIDGET(window));
}

// Callable from any thread. The name and payload are copied into the task, and the weak pointer
// means a desktop dropped before the task runs delivers nothing. Any exception, e.g. from
// allocation, is swallowed to keep `noexcept`.
void GtkDesktop::emit(std::string_view name, std::string_view payload_json) noexcept {
    try {
        (void)queue_->post([weak = weak_from_this(), name = std::string(name),
                            payload = std::string(payload_json)] {
            if (auto self = weak.lock()) self->deliver_event(name, payload);
        });
    } catch (...) {
        // A failed emit is dropped.
    }
}

// Runs on the main thread. Without a window the event is dropped. The page's `emit` parses the
// payload only when the name has listeners.
void GtkDesktop::deliver_event(const std::string& name, const std::string& payload_json) {
    if (!window_) return;
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&args, "{sv}", "name", g_variant_new_string(name.c_str()));
    g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
    // The texts go in as arguments, never spliced into the script.
    webkit_web_view_call_async_javascript_function(
        window_->web_view(), "window.__ipc.emit(name, payload)", -1, g_variant_builder_end(&args),
        nullptr, nullptr, nullptr, nullptr, nullptr);
}

// A message that is not an object gives the name "" and args "{}". The slot is shared, so every
// copy of `answer` settles the same reply once. Names starting "platform." never reach the
// dispatcher; without a dispatcher, every other name fails as not found.
void GtkDesktop::handle_message(JSCValue* message, WebKitScriptMessageReply* reply) {
    std::string name;
    std::string args = "{}";
    if (message != nullptr && jsc_value_is_object(message)) {
        JSCValue* cmd = jsc_value_object_get_property(message, "cmd");
        JSCValue* arg = jsc_value_object_get_property(message, "args");
        name = value_text(cmd);
        args = value_json(arg);
        if (cmd) g_object_unref(cmd);
        if (arg) g_object_unref(arg);
    }
    auto slot = std::make_shared<ReplySlot>(queue_, main_thread_, reply,
                                            jsc_value_get_context(message), name);
    CommandReply answer = [slot](CommandResult result) { slot->answer(std::move(result)); };
    if (name.starts_with("platform.")) {
        run_platform_operation(name, std::move(answer));
        return;
    }
    if (!options_.dispatcher) {
        answer(std::unexpected("command " + name + " not found"));
        return;
    }
    options_.dispatcher(handle(), std::move(name), std::move(args), std::move(answer));
}

// The capability check comes first, so even unknown "platform." names fail as not allowed when not
// admitted. Admitted names other than the two below fail as not supported. Success replies "null",
// which the page receives as null.
void GtkDesktop::run_platform_operation(const std::string& name, CommandReply reply) {
    if (!options_.context->capability.admits("main", name)) {
        reply(std::unexpected(permission_error_text(name)));
        return;
    }
    GtkWindow* window = window_ ? window_->gtk_window() : nullptr;
    if (name == "platform.window.startDragging") {
        if (window == nullptr) return reply(std::unexpected(std::string(kWindowGoneText)));
        // Called from a page event, not a GDK one: the drag starts where the pointer is.
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window)));
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        int x = 0;
        int y = 0;
        if (pointer != nullptr) gdk_device_get_position(pointer, nullptr, &x, &y);
        // Button 1 and the pointer's root-window position stand in for the event's own, since the
        // request comes from the page.
        gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
        return reply(std::string("null"));
    }
    if (name == "platform.window.toggleMaximize") {
        if (window == nullptr) return reply(std::unexpected(std::string(kWindowGoneText)));
        if (gtk_window_is_maximized(window)) {
            gtk_window_unmaximize(window);
        } else {
            gtk_window_maximize(window);
        }
        return reply(std::string("null"));
    }
    reply(std::unexpected(std::string(kNotSupportedText)));
}

// The handler receives a mutable event. Only the close path passes `prevent_close`, and it reads
// back whatever the handler set in `event.prevent_close`.
void GtkDesktop::report_window_event(WindowEvent::Kind kind, bool* prevent_close) {
    if (!window_ || !window_event_handler_) return;
    WindowEvent event{kind, false};
    window_event_handler_(*window_, event);
    if (prevent_close != nullptr) *prevent_close = event.prevent_close;
}

// Only the label "main" names a window; any other label, and a desktop built without a window,
// gives null.
std::shared_ptr<Window> GtkDesktop::window(std::string_view label) {
    if (label != "main") return nullptr;
    return window_;
}

// No status items exist on this desktop: lookups give null and creation fails as not supported.
std::shared_ptr<StatusItem> GtkDesktop::status_item(std::string_view) { return nullptr; }

Outcome<std::shared_ptr<StatusItem>> GtkDesktop::create_status_item(StatusItemSpec) {
    return std::unexpected(std::string(kNotSupportedText));
}

void GtkDesktop::set_window_event_handler(std::function<void(Window&, WindowEvent&)> handler) {
    window_event_handler_ = std::move(handler);
}

// No Dock here: the window already stays out of the task bar and the pager.
Outcome<void> GtkDesktop::set_activation_policy(ActivationPolicy) { return {}; }

// Returns false once `close` has ended the queue.
bool GtkDesktop::run_on_main(Task fn) { return queue_->post(std::move(fn)); }

// Compares against the thread recorded in `main_thread_`, which `ReplySlot` also uses to decide on
// inline replies.
bool GtkDesktop::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

// Hands the code to `end_process` and does not close the desktop itself.
void GtkDesktop::exit(int code) { end_process(code); }

// The application

namespace {

// Lives on `run_application`'s stack for the whole `g_application_run`, so the signal handlers can
// keep its address.
struct AppState {
    DesktopOptions options;
    std::shared_ptr<GtkDesktop> desktop;
};

// The options are moved into the desktop, leaving `state.options` empty. Setup runs last, after
// the window has joined the application, and gets the desktop's handle.
void on_startup(GApplication* app, gpointer data) {
    auto& state = *static_cast<AppState*>(data);
    state.desktop = GtkDesktop::create(std::move(state.options));
    if (auto window = state.desktop->main_window()) {
        gtk_application_add_window(GTK_APPLICATION(app), window->gtk_window());
    }
    // The hidden window alone must keep the loop running.
    g_application_hold(app);
    if (state.desktop->options().setup) state.desktop->options().setup(state.desktop->handle());
}

// A second launch activates the first instance, which shows nothing.
void on_activate(GApplication*, gpointer) {}

}  // namespace

// Forces the X11 backend before GDK starts. The identifier makes the application single-instance.
// After the loop ends, the desktop is closed and released before the application object goes.
int run_application(DesktopOptions options, int argc, char** argv) {
    // Windows are placed by the application, which Wayland does not allow: XWayland there.
    gdk_set_allowed_backends("x11");
    AppState state{std::move(options), nullptr};
    const std::string identifier = state.options.context->manifest.identifier;
    GtkApplication* app = gtk_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    g_signal_connect(app, "startup", G_CALLBACK(on_startup), &state);
    g_signal_connect(app, "activate", G_CALLBACK(on_activate), &state);
    // The application takes no command-line options.
    char* program[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    const int status = g_application_run(G_APPLICATION(app), argc > 0 ? 1 : 0, program);
    if (state.desktop) state.desktop->close();
    state.desktop.reset();
    g_object_unref(app);
    return status;
}

}  // namespace brindle::platform::gtk
