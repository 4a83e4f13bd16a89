// The `brindle` executable: the menu-bar application. An ordinary launch takes no options; the
// desktop entry's actions start it as `brindle --open` or `brindle --quit`, which hand the menu's
// item to the running instance. GTK is handed none of the command line.
#include "app/startup.hpp"
#include "gtk/framework.hpp"
#include "manifest/embedded.hpp"

int main(int argc, char** argv) {
    brindle::gtk::GtkFramework framework(argc, argv);
    return brindle::app::run(framework, brindle::manifest::embedded_assets());
}
