// brindle-e2e-host: the back end of the application as start-up builds it (the same `run`,
// with the application's setup hook, command dispatcher and background work), behind a
// loopback HTTP server in place of the window, for the end-to-end suites in tests/e2e. It
// refuses to start outside a world the harness made (see harness_env.hpp). Once it serves it
// prints one line, {"base":"http://127.0.0.1:PORT","token":"..."}, and runs until the status
// item's "Quit" (POST /test/quit) or a signal ends it.
#include <sodium.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <utility>

#include "app/startup.hpp"
#include "e2e/host/event_log.hpp"
#include "e2e/host/harness_env.hpp"
#include "e2e/host/loopback_desktop.hpp"
#include "e2e/host/server.hpp"
#include "manifest/embedded.hpp"
#include "platform/runtime.hpp"

namespace brindle::e2e {
namespace {

// Start-up's framework for the host: the application is "built" on the loopback desktop, the
// window-event handler installed, the setup hook run, and then the server started and the main
// loop run on the calling thread.
class LoopbackFramework final : public app::Framework {
  public:
    std::expected<int, std::string> run(app::AppBuilder builder,
                                        std::shared_ptr<const manifest::AppContext> context,
                                        app::RunEventHandler on_run_event) override {
        auto events = std::make_shared<EventLog>();
        auto desktop = std::make_shared<LoopbackDesktop>(events);
        const platform::AppHandle app(desktop, std::make_shared<platform::PooledRuntime>(),
                                      builder.state);
        if (builder.on_window_event) {
            desktop->set_window_event_handler(
                [app, handler = builder.on_window_event](platform::Window& window,
                                                         platform::WindowEvent& event) {
                    handler(app, window, event);
                });
        }
        if (builder.setup) {
            if (auto done = builder.setup(app); !done)
                return std::unexpected("setup failed: " + done.error());
        }
        if (on_run_event) on_run_event(app, app::RunEvent::Ready);

        const std::string token = make_token();
        auto server = std::make_shared<LoopbackServer>(app, std::move(builder.dispatcher), desktop,
                                                       events, std::move(context), token);
        auto port = server->bind();
        if (!port) return std::unexpected(port.error());
        server->start();
        std::cout << R"({"base":"http://127.0.0.1:)" << *port << R"(","token":")" << token << "\"}"
                  << std::endl;
        desktop->run();
    }
};

}  // namespace
}  // namespace brindle::e2e

int main() {
    using namespace brindle;
    auto world = e2e::check_harness_environment();
    if (!world) {
        std::cerr << "brindle-e2e-host: refusing to start: " << world.error() << '\n';
        return 2;
    }
    if (sodium_init() < 0) {
        std::cerr << "brindle-e2e-host: libsodium could not start\n";
        return 2;
    }
    e2e::LoopbackFramework framework;
    return app::run(framework, manifest::embedded_assets());
}
