#include "gtk/bridge.hpp"

#include <utility>

#include "gtk/ipc_shim.hpp"
#include "gtk/reply_slot.hpp"

namespace brindle::gtk {

namespace {

std::string value_text(JSCValue* value) {
    if (value == nullptr || !jsc_value_is_string(value)) return {};
    g_autofree gchar* text = jsc_value_to_string(value);
    return text ? text : "";
}

std::string value_json(JSCValue* value) {
    if (value == nullptr || jsc_value_is_undefined(value)) return "{}";
    g_autofree gchar* json = jsc_value_to_json(value, 0);
    return json ? json : "{}";
}

}  // namespace

Bridge::Bridge(std::shared_ptr<MainQueue> queue, Route route)
    : queue_(std::move(queue)),
      route_(std::move(route)),
      content_(adopt(webkit_user_content_manager_new())),
      signals_(adopt(g_signal_group_new(WEBKIT_TYPE_USER_CONTENT_MANAGER))) {
    webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(),
                                                                           "brindle", nullptr);
    g_signal_group_connect(signals_.get(), "script-message-with-reply-received::brindle",
                           G_CALLBACK(on_script_message), this);
    g_signal_group_set_target(signals_.get(), content_.get());
    const std::string shim(ipc_shim_source());
    g_autoptr(WebKitUserScript) script =
        webkit_user_script_new(shim.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_.get(), script);
}

gboolean Bridge::on_script_message(WebKitUserContentManager*, JSCValue* message,
                                   WebKitScriptMessageReply* reply, gpointer data) {
    static_cast<Bridge*>(data)->handle_message(message, reply);
    return TRUE;
}

void Bridge::handle_message(JSCValue* message, WebKitScriptMessageReply* reply) {
    std::string name;
    std::string args = "{}";
    if (message != nullptr && jsc_value_is_object(message)) {
        g_autoptr(JSCValue) cmd = jsc_value_object_get_property(message, "cmd");
        g_autoptr(JSCValue) arg = jsc_value_object_get_property(message, "args");
        name = value_text(cmd);
        args = value_json(arg);
    }
    CommandReply answer =
        ReplySlot::reply_for(queue_, main_thread_, reply, jsc_value_get_context(message), name);
    route_(std::move(name), std::move(args), std::move(answer));
}

void Bridge::deliver(const std::string& name, const std::string& payload_json) {
    if (view_ == nullptr) return;
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&args, "{sv}", "name", g_variant_new_string(name.c_str()));
    g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
    // The texts go in as arguments, never spliced into the script.
    webkit_web_view_call_async_javascript_function(view_, "window.__ipc.emit(name, payload)", -1,
                                                   g_variant_builder_end(&args), nullptr, nullptr,
                                                   nullptr, nullptr, nullptr);
}

}  // namespace brindle::gtk
