#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "gtk/application.hpp"
#include "gtk/gtk_support.hpp"
#include "manifest/embedded.hpp"

namespace {

// The application's main loop over the embedded page, quitting by itself after `seconds`: what
// the single-instance test launches twice.
int run_instance(int seconds) {
    using namespace brindle;
    gtk::DesktopOptions options;
    options.context = std::make_shared<const manifest::AppContext>(
        manifest::build_app_context(manifest::embedded_assets()));
    options.setup = [seconds](const platform::AppHandle&) {
        g_timeout_add_seconds(
            static_cast<guint>(seconds),
            [](gpointer) -> gboolean {
                g_application_quit(g_application_get_default());
                return G_SOURCE_REMOVE;
            },
            nullptr);
    };
    return gtk::run_application(std::move(options), 0, nullptr);
}

// Closes the desktop the tests share once they have all run.
class SharedDesktopEnd : public ::testing::Environment {
  public:
    void TearDown() override { brindle::testing::gtk::SharedDesktop::end(); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--application-for") {
        return run_instance(std::atoi(argv[2]));
    }
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(&argc, &argv)) {
        std::fputs("these tests need an X display\n", stderr);
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new SharedDesktopEnd);
    return RUN_ALL_TESTS();
}
