#pragma once

#include <memory>
#include <string>

#include "gtk/application.hpp"
#include "platform/runtime.hpp"

namespace brindle::gtk {

class GtkDesktop;

// The one place the page's platform operations (`platform.*`) are carried out. The window's
// permission set admits them; those the page uses are implemented here, other admitted ones
// answer "not supported", anything outside the set its permission error. The updater's check,
// its download and install (progress as `platform.updater.progress` events) and the restart run
// on the blocking pool, never on the main thread.
class PlatformOperations {
  public:
    explicit PlatformOperations(GtkDesktop& desktop) : desktop_(desktop) {}

    // Main thread.
    void run(const std::string& name, std::string args_json, CommandReply reply);

  private:
    using Work = std::move_only_function<CommandResult()>;
    // Runs `work` on the blocking pool and answers with its result; a task that fails answers
    // "<name>: " and the runtime's description.
    void run_blocking(const std::string& name, Work work, CommandReply reply);
    // The application's runtime, or the layer's own when the application gave none.
    platform::Runtime& runtime();
    // The updater, made on first use; null when there is none (no process image), or the
    // configuration's error in `error`.
    std::shared_ptr<platform::updater::Updater> updater(std::string& error);

    GtkDesktop& desktop_;
    std::shared_ptr<platform::Runtime> own_runtime_;
    std::shared_ptr<platform::updater::Updater> updater_;
};

}  // namespace brindle::gtk
