#pragma once

#include <expected>
#include <memory>
#include <string>

#include "app/startup.hpp"
#include "e2e/host/event_log.hpp"
#include "e2e/host/loopback_desktop.hpp"
#include "manifest/context.hpp"
#include "platform/desktop.hpp"

namespace httplib {
class Server;
}

namespace brindle::e2e {

// The header that carries the run's token on commands and test routes.
inline constexpr const char* kTokenHeader = "X-Brindle-Token";

// The loopback host's HTTP server, on 127.0.0.1 only, for one page in the harness's browser:
//   GET /, GET /<asset>      the embedded asset table, decoded, with its MIME types
//   POST /ipc/<cmd>          the command through the application's dispatcher, arguments as the
//                            JSON body; {"ok":VALUE} or {"err":"TEXT"}, sent only once every open
//                            event stream has written the events emitted before the reply
//   GET /events?token=T      the events as server-sent events named after each event, the
//                            payload's JSON as data, from the moment the stream opens
//   POST /test/window-shown  the status item's "Open Brindle": the window is placed and shown,
//                            and the committed drain asked for when there are no results or
//                            changes wait
//   POST /test/calls         the recorded window and status-item calls
//   POST /test/emit          events sent through the application's event sink, paced (for the
//                            interface's figures)
//   POST /test/quit          the status item's "Quit"
// Commands and test routes need the token in `kTokenHeader` (which also makes any other
// origin's request a CORS preflight, refused: no CORS header is ever sent); every request must
// name this server in its Host header and, when it has an Origin, come from this server's
// origin. Every request is carried out on the application's main thread, one at a time.
class LoopbackServer {
  public:
    LoopbackServer(platform::AppHandle app, app::CommandDispatcher dispatcher,
                   std::shared_ptr<LoopbackDesktop> desktop, std::shared_ptr<EventLog> events,
                   std::shared_ptr<const manifest::AppContext> context, std::string token);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Binds 127.0.0.1 on a port the system chooses; the port, or the error.
    std::expected<int, std::string> bind();
    // Serves on a thread of its own until the process ends. Requires: `bind` succeeded.
    void start();

  private:
    void install_routes();

    platform::AppHandle app_;
    app::CommandDispatcher dispatcher_;
    std::shared_ptr<LoopbackDesktop> desktop_;
    std::shared_ptr<EventLog> events_;
    std::shared_ptr<const manifest::AppContext> context_;
    std::string token_;
    std::string host_;
    std::string origin_;
    std::unique_ptr<httplib::Server> server_;
};

// A new token of 128 random bits, as 32 lower-case hexadecimal digits.
std::string make_token();

}  // namespace brindle::e2e
