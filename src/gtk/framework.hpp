#pragma once

#include <expected>
#include <memory>
#include <string>

#include "app/startup.hpp"
#include "manifest/context.hpp"

namespace brindle::gtk {

// Start-up's framework on GTK: the builder's registrations become the desktop's options (the
// three plugins are the layer's own platform operations, so the list is checked, not loaded),
// the window-event handler is installed before the setup hook runs, and the application runs as
// the session's single instance (`run_application`); a display that cannot be opened is the
// framework's error. SIGINT, SIGTERM and SIGHUP end the process as the menu's "Quit" does, with
// status 0 and between stored-file writes.
class GtkFramework final : public app::Framework {
  public:
    // `argc` and `argv` are main's: what a restart runs again. Nothing in them is parsed.
    GtkFramework(int argc, char** argv) : argc_(argc), argv_(argv) {}

    std::expected<int, std::string> run(app::AppBuilder builder,
                                        std::shared_ptr<const manifest::AppContext> context,
                                        app::RunEventHandler on_run_event) override;

  private:
    int argc_;
    char** argv_;
};

}  // namespace brindle::gtk
