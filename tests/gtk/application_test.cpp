#include "gtk/application.hpp"

#include <gtest/gtest.h>

#include "gtk/gtk_support.hpp"
#include "platform/process.hpp"

namespace brindle::gtk {
namespace {

using namespace std::chrono_literals;
using testing::gtk::name_has_owner;
using testing::gtk::run_script;
using testing::gtk::spin_until;

TEST(GtkDesktopStorage, LocalStorageSurvivesARecreatedView) {
    testing::TempDir dist;
    testing::TempDir data;
    auto context = testing::gtk::context_of(dist.path(), testing::gtk::test_page());
    const auto open = [&] {
        DesktopOptions options;
        options.context = context;
        options.data_dir = data.path();
        auto desktop = GtkDesktop::create(std::move(options));
        EXPECT_TRUE(testing::gtk::wait_loaded(desktop->main_window()->web_view()));
        return desktop;
    };
    {
        auto desktop = open();
        auto stored = run_script(desktop->main_window()->web_view(),
                                 "localStorage.setItem('brindle-settings-v2', '{\"x\":1}');"
                                 "return localStorage.getItem('brindle-settings-v2');");
        ASSERT_TRUE(stored.has_value()) << stored.error();
        desktop->close();
        desktop.reset();
        testing::gtk::spin_for(1500ms);
    }
    auto desktop = open();
    auto kept = run_script(desktop->main_window()->web_view(),
                           "return localStorage.getItem('brindle-settings-v2');");
    ASSERT_TRUE(kept.has_value()) << kept.error();
    EXPECT_EQ(*kept, R"("{\"x\":1}")");
}

TEST(GtkApplication, ASecondInstanceExitsQuietly) {
    testing::TempDir data;
    testing::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
    platform::ProcessRequest primary;
    primary.program = testing::gtk::self_path();
    primary.args = {"--application-for", "60"};
    primary.detached = true;
    ASSERT_TRUE(platform::run_process(primary).has_value());
    ASSERT_TRUE(spin_until([] { return name_has_owner("com.ambervale.app"); }, 40s));

    const auto second = testing::gtk::run(testing::gtk::self_path(), {"--application-for", "60"});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.output, "");
    EXPECT_TRUE(name_has_owner("com.ambervale.app"));
}

}  // namespace
}  // namespace brindle::gtk
