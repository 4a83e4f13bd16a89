#pragma once

#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "gtk/application.hpp"
#include "gtk/main_queue.hpp"

namespace brindle::gtk {

// One command's reply object, answered once. Held by the `CommandReply` the dispatcher gets; the
// WebKit objects are touched on the main thread only.
class ReplySlot {
  public:
    ReplySlot(std::shared_ptr<MainQueue> queue, std::thread::id main_thread,
              WebKitScriptMessageReply* reply, JSCContext* context, std::string name);
    ReplySlot(const ReplySlot&) = delete;
    ReplySlot& operator=(const ReplySlot&) = delete;
    // Answers "command <name> gave no reply" when nothing was answered.
    ~ReplySlot();

    void answer(CommandResult result);

    // A `CommandReply` over a new slot.
    static CommandReply reply_for(std::shared_ptr<MainQueue> queue, std::thread::id main_thread,
                                  WebKitScriptMessageReply* reply, JSCContext* context,
                                  std::string name);

  private:
    static void finish(WebKitScriptMessageReply* reply, JSCContext* context,
                       const CommandResult& result);

    std::shared_ptr<MainQueue> queue_;
    std::thread::id main_thread_;
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    std::string name_;
    std::atomic<bool> answered_{false};
};

}  // namespace brindle::gtk
