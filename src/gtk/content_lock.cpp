#include "gtk/content_lock.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace brindle::gtk {

namespace {

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
    return TRUE;
}

// An address's parts compared exactly, never as text: "http://localhost:1420@evil.example/"
// starts with the development address but is another host.
struct Origin {
    std::string scheme;
    std::string host;
    int port = -1;
    bool userinfo = false;
};

std::optional<Origin> origin_of(std::string_view uri) {
    const std::string text(uri);
    g_autoptr(GUri) parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_SCHEME_NORMALIZE, nullptr);
    if (parsed == nullptr) return std::nullopt;
    const char* host = g_uri_get_host(parsed);
    return Origin{g_uri_get_scheme(parsed), host != nullptr ? host : "", g_uri_get_port(parsed),
                  g_uri_get_userinfo(parsed) != nullptr};
}

bool same_origin(const Origin& a, const Origin& b) {
    return !a.userinfo && !b.userinfo && a.scheme == b.scheme && a.host == b.host &&
           a.port == b.port;
}

// The development server's origin, when this build uses one.
std::optional<Origin> development_origin(const manifest::AppContext& context,
                                         bool development_build) {
    if (!development_build || context.manifest.build.development_url.empty()) return std::nullopt;
    auto origin = origin_of(context.manifest.build.development_url);
    if (!origin || origin->host.empty() || origin->userinfo) return std::nullopt;
    return origin;
}

// A content-blocker pattern matching the text itself at the start of an address.
std::string literal_prefix(std::string_view text) {
    std::string pattern = "^";
    for (char c : text) {
        if (std::string_view(".*+?()[]{}|\\^$").find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
    }
    return pattern;
}

struct FilterInstall {
    ObjectRef<WebKitUserContentFilterStore> store;
    ObjectRef<WebKitUserContentManager> content;
    std::string identifier;
    std::string rules;
    std::function<void()> ready;
};

void filter_ready(FilterInstall* install, WebKitUserContentFilter* filter) {
    webkit_user_content_manager_add_filter(install->content.get(), filter);
    webkit_user_content_filter_unref(filter);
    auto ready = std::move(install->ready);
    delete install;
    if (ready) ready();
}

void on_filter_saved(GObject* source, GAsyncResult* result, gpointer data) {
    auto* install = static_cast<FilterInstall*>(data);
    g_autoptr(GError) error = nullptr;
    WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
        WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
    if (filter == nullptr) {
        // Fail closed: without the filter the page could reach any address.
        std::fprintf(stderr,
                     "brindle: the content filter could not be compiled (%s); the page "
                     "is not loaded\n",
                     error != nullptr ? error->message : "no reason given");
        delete install;
        return;
    }
    filter_ready(install, filter);
}

void on_filter_loaded(GObject* source, GAsyncResult* result, gpointer data) {
    auto* install = static_cast<FilterInstall*>(data);
    WebKitUserContentFilter* filter = webkit_user_content_filter_store_load_finish(
        WEBKIT_USER_CONTENT_FILTER_STORE(source), result, nullptr);
    if (filter != nullptr) return filter_ready(install, filter);
    g_autoptr(GBytes) rules = g_bytes_new(install->rules.data(), install->rules.size());
    webkit_user_content_filter_store_save(install->store.get(), install->identifier.c_str(), rules,
                                          nullptr, on_filter_saved, install);
}

}  // namespace

ContentLock::ContentLock(std::shared_ptr<const manifest::AppContext> context)
    : context_(std::move(context)), signals_(adopt(g_signal_group_new(WEBKIT_TYPE_WEB_VIEW))) {
    g_signal_group_connect(signals_.get(), "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_group_connect(signals_.get(), "create", G_CALLBACK(on_create), this);
    g_signal_group_connect(signals_.get(), "context-menu", G_CALLBACK(on_context_menu), this);
}

ObjectRef<WebKitSettings> ContentLock::settings() const {
    const manifest::ContentLock& lock = context_->window("main")->content_lock;
    auto settings = adopt(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(settings.get(),
                                                lock.developer_extras ? TRUE : FALSE);
    return settings;
}

void ContentLock::attach(WebKitWebView* view) {
    g_signal_group_set_target(signals_.get(), view);
    // A dropped file would become a page with the bridge.
    if (context_->window("main")->content_lock.file_drops_refused) {
        gtk_drag_dest_unset(GTK_WIDGET(view));
    }
}

std::string ContentLock::filter_rules(const manifest::AppContext& context, bool development_build) {
    using Json = nlohmann::json;
    Json rules = Json::array();
    rules.push_back({{"trigger", {{"url-filter", ".*"}}}, {"action", {{"type", "block"}}}});
    const auto allow = [&](const std::string& prefix) {
        rules.push_back({{"trigger", {{"url-filter", literal_prefix(prefix)}}},
                         {"action", {{"type", "ignore-previous-rules"}}}});
    };
    const manifest::WindowManifest* window = context.window("main");
    if (window != nullptr) allow(window->content_lock.scheme + "://localhost/");
    if (auto dev = development_origin(context, development_build)) {
        const std::string authority =
            dev->host + (dev->port >= 0 ? ":" + std::to_string(dev->port) : "") + "/";
        allow(dev->scheme + "://" + authority);
        // The development server's live reload.
        allow((dev->scheme == "https" ? "wss://" : "ws://") + authority);
    }
    return rules.dump();
}

void ContentLock::install_filter(const std::filesystem::path& store_dir,
                                 WebKitUserContentManager* content, std::function<void()> ready) {
    auto* install = new FilterInstall{
        adopt(webkit_user_content_filter_store_new(store_dir.c_str())),
        ObjectRef<WebKitUserContentManager>(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(content))),
        {},
        filter_rules(*context_, manifest::is_development_build()),
        std::move(ready)};
    // Named after its rules, so a stored filter is one of the same rules.
    g_autofree gchar* digest = g_compute_checksum_for_data(
        G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(install->rules.data()),
        install->rules.size());
    install->identifier = std::string("content-lock-") + std::string(digest).substr(0, 16);
    webkit_user_content_filter_store_load(install->store.get(), install->identifier.c_str(),
                                          nullptr, on_filter_loaded, install);
}

bool ContentLock::is_own_origin(const manifest::AppContext& context, std::string_view uri) {
    const manifest::WindowManifest* window = context.window("main");
    if (window == nullptr) return false;
    auto origin = origin_of(uri);
    return origin && same_origin(*origin, Origin{window->content_lock.scheme, "localhost"});
}

bool ContentLock::navigation_allowed(const manifest::AppContext& context, const char* uri,
                                     bool development_build) {
    if (uri == nullptr) return false;
    // No about:blank either: in the top frame it would leave a blank window with the bridge, and
    // a frame refused it keeps the empty document it starts with.
    if (is_own_origin(context, uri)) return true;
    auto dev = development_origin(context, development_build);
    auto origin = origin_of(uri);
    return dev && origin && same_origin(*origin, *dev);
}

gboolean ContentLock::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer data) {
    auto& self = *static_cast<ContentLock*>(data);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(
                    WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri =
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            if (navigation_allowed(*self.context_, uri, manifest::is_development_build())) {
                webkit_policy_decision_use(decision);
            } else {
                ++self.refused_navigations_;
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

}  // namespace brindle::gtk
