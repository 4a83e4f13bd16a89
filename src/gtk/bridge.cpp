#include "gtk/bridge.hpp"

#include <cstddef>
#include <string_view>
#include <utility>

#include "gtk/ipc_shim.hpp"
#include "gtk/reply_slot.hpp"
#include "text/lossy.hpp"

namespace brindle::gtk {

namespace {

// Larger messages are refused: the page has no use for them, and their conversion would hold the
// main thread for seconds.
constexpr std::size_t kMaxMessageBytes = 16 * 1024 * 1024;

// The refusals, in the shim's words too.
constexpr std::string_view kNotObjectText = "the message is not an object";
constexpr std::string_view kBadNameText = "the command name is not a string without NUL";
constexpr std::string_view kTooLargeText = "the message is over 16 MiB";
std::string unserialisable_text(const std::string& name) {
    return "the arguments of " + name + " cannot be serialised as JSON";
}

// The message's command and arguments, or why it is refused.
struct Message {
    std::string name;
    std::string args_json;
    std::string refused;
};

Message read_message(JSCValue* message) {
    Message read;
    if (message == nullptr || !jsc_value_is_object(message) || jsc_value_is_array(message) ||
        jsc_value_is_function(message)) {
        read.refused = kNotObjectText;
        return read;
    }
    g_autoptr(JSCValue) cmd = jsc_value_object_get_property(message, "cmd");
    if (cmd == nullptr || !jsc_value_is_string(cmd)) {
        read.refused = kBadNameText;
        return read;
    }
    // As bytes: a C string would end at a NUL and dispatch "echo\0x" as "echo".
    g_autoptr(GBytes) name = jsc_value_to_string_as_bytes(cmd);
    gsize name_size = 0;
    const auto* name_data = static_cast<const char*>(g_bytes_get_data(name, &name_size));
    read.name.assign(name_data != nullptr ? name_data : "", name_size);
    if (read.name.find('\0') != std::string::npos) {
        read.refused = kBadNameText;
        return read;
    }
    if (read.name.size() > kMaxMessageBytes) {
        read.refused = kTooLargeText;
        return read;
    }
    g_autoptr(JSCValue) args = jsc_value_object_get_property(message, "args");
    if (args == nullptr || jsc_value_is_undefined(args)) {
        read.args_json = "{}";
        return read;
    }
    // JSON.stringify fails on a cycle or a BigInt and gives nothing for a function: refused, never
    // read as no arguments.
    g_autofree gchar* json = jsc_value_to_json(args, 0);
    JSCContext* context = jsc_value_get_context(args);
    if (jsc_context_get_exception(context) != nullptr) jsc_context_clear_exception(context);
    if (json == nullptr) {
        read.refused = unserialisable_text(read.name);
        return read;
    }
    read.args_json = json;
    if (read.name.size() + read.args_json.size() > kMaxMessageBytes) read.refused = kTooLargeText;
    return read;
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
    Message read = read_message(message);
    CommandReply answer = ReplySlot::reply_for(queue_, main_thread_, reply,
                                               jsc_value_get_context(message), read.name);
    if (!read.refused.empty()) {
        answer(std::unexpected(std::move(read.refused)));
        return;
    }
    route_(std::move(read.name), std::move(read.args_json), std::move(answer));
}

void Bridge::deliver(const std::string& name, const std::string& payload_json) {
    if (view_ == nullptr) return;
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
    // GVariant strings are UTF-8 (anything else is a critical and an empty text) without NUL.
    const std::string name_text = text::lossy_utf8(name);
    const std::string payload_text = text::lossy_utf8(payload_json);
    g_variant_builder_add(&args, "{sv}", "name", g_variant_new_string(name_text.c_str()));
    g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(payload_text.c_str()));
    // The texts go in as arguments, never spliced into the script.
    webkit_web_view_call_async_javascript_function(view_, "window.__ipc.emit(name, payload)", -1,
                                                   g_variant_builder_end(&args), nullptr, nullptr,
                                                   nullptr, nullptr, nullptr);
}

}  // namespace brindle::gtk
