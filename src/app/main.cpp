// The `brindle` executable: the menu-bar application. An ordinary launch takes no options; the
// desktop entry's actions start it as `brindle --open` or `brindle --quit`, which hand the menu's
// item to the running instance. Any other command line is refused before anything is built or
// any display opened; so is "Quit" handed over, which needs only the session bus, and
// `brindle --version` answered ("brindle 0.1.5"), which needs nothing: an update runs its new
// build so before putting it in place. GTK is handed none of the command line.
#include <iostream>

#include "app/command_line.hpp"
#include "app/startup.hpp"
#include "gtk/application.hpp"
#include "gtk/framework.hpp"
#include "manifest/context.hpp"
#include "manifest/embedded.hpp"

int main(int argc, char** argv) {
    const auto option = brindle::app::read_command_line(argc, argv);
    if (!option) {
        std::cerr << option.error() << '\n';
        return brindle::app::kUsageStatus;
    }
    if (*option == brindle::app::LaunchOption::Version) {
        std::cout << "brindle " << brindle::manifest::kAppVersion.text() << '\n';
        return std::cout.flush() ? 0 : 1;
    }
    if (*option == brindle::app::LaunchOption::Quit)
        return brindle::gtk::quit_running_instance(brindle::manifest::kAppIdentifier);
    brindle::gtk::GtkFramework framework(argc, argv);
    return brindle::app::run(framework, brindle::manifest::embedded_assets());
}
