// The `brindle` executable: the menu-bar application. It takes no options of its own, and hands
// GTK none of the command line either.
#include "app/startup.hpp"
#include "gtk/framework.hpp"
#include "manifest/embedded.hpp"

int main(int argc, char** argv) {
    brindle::gtk::GtkFramework framework(argc, argv);
    return brindle::app::run(framework, brindle::manifest::embedded_assets());
}
