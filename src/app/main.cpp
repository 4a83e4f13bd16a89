// The `brindle` executable: the menu-bar application. An ordinary launch takes no options; the
// desktop entry's actions start it as `brindle --open` or `brindle --quit`, which hand the menu's
// item to the running instance. "Quit" needs only the session bus, so it is handed over before
// anything else is built or any display opened. GTK is handed none of the command line.
#include "app/startup.hpp"
#include "gtk/application.hpp"
#include "gtk/framework.hpp"
#include "manifest/context.hpp"
#include "manifest/embedded.hpp"

int main(int argc, char** argv) {
    if (brindle::gtk::is_quit_launch(argc, argv))
        return brindle::gtk::quit_running_instance(brindle::manifest::kAppIdentifier);
    brindle::gtk::GtkFramework framework(argc, argv);
    return brindle::app::run(framework, brindle::manifest::embedded_assets());
}
