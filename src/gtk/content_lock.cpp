#include "gtk/content_lock.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace brindle::gtk {

namespace {

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
    return TRUE;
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

bool ContentLock::navigation_allowed(const manifest::AppContext& context, const char* uri) {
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
            if (navigation_allowed(*self.context_, uri)) {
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
