/*
 * Wraps one WebKit script-message reply so that a command can answer it exactly once, from any
 * thread. reply_for puts a shared slot behind a CommandReply. answer claims the slot atomically,
 * then finishes on the spot when it is called on the main thread with an empty queue, or posts
 * finish to the main queue otherwise. The destructor answers with an error when the last copy of
 * the reply goes unanswered.
 */
#include "gtk/reply_slot.hpp"

#include <utility>

#include "text/lossy.hpp"

namespace brindle::gtk {

// The reply and the context each get a reference of their own here; finish releases both.
ReplySlot::ReplySlot(std::shared_ptr<MainQueue> queue, std::thread::id main_thread,
                     WebKitScriptMessageReply* reply, JSCContext* context, std::string name)
    : queue_(std::move(queue)),
      main_thread_(main_thread),
      reply_(webkit_script_message_reply_ref(reply)),
      context_(JSC_CONTEXT(g_object_ref(context))),
      name_(std::move(name)) {}

ReplySlot::~ReplySlot() {
    // Reached only once every copy of the CommandReply is gone. Off the main thread, answer posts
    // this error rather than touching WebKit here.
    if (!answered_.load()) answer(std::unexpected("command " + name_ + " gave no reply"));
}

CommandReply ReplySlot::reply_for(std::shared_ptr<MainQueue> queue, std::thread::id main_thread,
                                  WebKitScriptMessageReply* reply, JSCContext* context,
                                  std::string name) {
    auto slot =
        std::make_shared<ReplySlot>(std::move(queue), main_thread, reply, context, std::move(name));
    return [slot](CommandResult result) { slot->answer(std::move(result)); };
}

void ReplySlot::answer(CommandResult result) {
    // The exchange makes any second answer, from any thread, do nothing.
    if (answered_.exchange(true)) return;
    // The pointers are taken out of the slot, so only the finish call, inline or queued, uses and
    // releases them.
    auto* reply = std::exchange(reply_, nullptr);
    auto* context = std::exchange(context_, nullptr);
    // Inline only when nothing queued before it could be overtaken.
    if (std::this_thread::get_id() == main_thread_ && queue_->empty()) {
        finish(reply, context, result);
        return;
    }
    auto task = [reply, context, result = std::move(result)]() mutable {
        finish(reply, context, result);
    };
    // A loop that has ended answers nothing more; the process is going.
    (void)queue_->post(std::move(task));
}

void ReplySlot::finish(WebKitScriptMessageReply* reply, JSCContext* context,
                       const CommandResult& result) {
    // The page's strings are UTF-8: anything else would reach it as an empty text.
    if (result) {
        const std::string text = text::lossy_utf8(*result);
        g_autoptr(JSCValue) value = jsc_value_new_string(context, text.c_str());
        webkit_script_message_reply_return_value(reply, value);
    } else {
        const std::string text = text::lossy_utf8(result.error());
        webkit_script_message_reply_return_error_message(reply, text.c_str());
    }
    // Drops the references taken in the constructor, after the reply has been sent.
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
}

}  // namespace brindle::gtk
