#pragma once

#include <string>

#include "gtk/application.hpp"

namespace brindle::gtk {

class GtkDesktop;

// The one place the page's platform operations (`platform.*`) are carried out. The window's
// permission set admits them; those the page uses are implemented here, other admitted ones
// answer "not supported", anything outside the set its permission error.
class PlatformOperations {
  public:
    explicit PlatformOperations(GtkDesktop& desktop) : desktop_(desktop) {}

    // Main thread.
    void run(const std::string& name, std::string args_json, CommandReply reply);

  private:
    GtkDesktop& desktop_;
};

}  // namespace brindle::gtk
