#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "gtk/application.hpp"
#include "gtk/gobject.hpp"
#include "gtk/main_queue.hpp"

namespace brindle::gtk {

// The native half of the page bridge: the page's end (`window.__ipc`) injected at document start
// in the top frame, the script message handler `brindle` whose messages go to `route`, and the
// events delivered to the page. Main thread only.
class Bridge {
  public:
    // Where a command goes: its name, its argument object as JSON text and its reply.
    using Route = std::function<void(std::string name, std::string args_json, CommandReply reply)>;

    Bridge(std::shared_ptr<MainQueue> queue, Route route);
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // What the view is built with.
    WebKitUserContentManager* content_manager() const { return content_.get(); }
    // The view events go to; null when it has gone.
    void set_view(WebKitWebView* view) { view_ = view; }

    // Calls the page's `window.__ipc.emit(name, payload)`, the texts as arguments.
    void deliver(const std::string& name, const std::string& payload_json);

  private:
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                                      WebKitScriptMessageReply* reply, gpointer data);
    void handle_message(JSCValue* message, WebKitScriptMessageReply* reply);

    std::shared_ptr<MainQueue> queue_;
    std::thread::id main_thread_ = std::this_thread::get_id();
    Route route_;
    ObjectRef<WebKitUserContentManager> content_;
    ObjectRef<GSignalGroup> signals_;
    WebKitWebView* view_ = nullptr;
};

}  // namespace brindle::gtk
