#include "gtk/status_item.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "gtk/gtk_support.hpp"
#include "gtk/status_host.hpp"
#include "platform/process.hpp"

namespace brindle::gtk {
namespace {

using namespace std::chrono_literals;
using testing::read_text;
using testing::gtk::spin_until;

TEST(GtkDesktopStatusItem, OneItemFoundByItsIdUntilTheDesktopCloses) {
    testing::TempDir dist;
    testing::TempDir data;
    DesktopOptions options;
    options.context = testing::gtk::context_of(dist.path(), testing::gtk::test_page());
    options.data_dir = data.path();
    options.status_host_wait = 60s;
    auto desktop = GtkDesktop::create(std::move(options));

    testing::gtk::TrayRecord record;
    auto bad = testing::gtk::tray_spec(record);
    bad.icon.pixels.resize(10);
    const auto refused = desktop->create_status_item(std::move(bad));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "icon of 10 bytes is not 128 × 128 RGBA pixels");
    EXPECT_EQ(desktop->status_item("brindle-tray"), nullptr);

    // Asked from another thread, made on the main thread.
    std::optional<platform::Outcome<std::shared_ptr<platform::StatusItem>>> made;
    std::thread maker([&] { made = desktop->create_status_item(testing::gtk::tray_spec(record)); });
    ASSERT_TRUE(spin_until([&] { return made.has_value(); }));
    maker.join();
    ASSERT_TRUE(made->has_value()) << made->error();
    EXPECT_EQ(desktop->status_item("brindle-tray"), **made);
    EXPECT_EQ(desktop->status_item("other"), nullptr);
    const auto second = desktop->create_status_item(testing::gtk::tray_spec(record));
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), "status item brindle-tray exists");

    auto* item = dynamic_cast<GtkStatusItem*>(made->value().get());
    ASSERT_NE(item, nullptr);
    const std::string name = item->notifier()->bus_name();
    ASSERT_TRUE(spin_until([&] { return testing::gtk::name_has_owner(name); }));
    desktop->close();
    EXPECT_EQ(desktop->status_item("brindle-tray"), nullptr);
    EXPECT_TRUE(spin_until([&] { return !testing::gtk::name_has_owner(name); }));
    // A closed item takes calls and does nothing with them.
    EXPECT_TRUE((*made).value()->set_tooltip("late").has_value());
}

// No watcher and no tray: the application says so once, and a second launch opens its window.
TEST(GtkApplicationStatusItem, WithoutAHostASecondLaunchOpensTheWindow) {
    testing::TempDir data;
    testing::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
    const auto log = data.path() / "primary.log";
    platform::ProcessRequest primary;
    primary.program = testing::gtk::self_path();
    primary.args = {"--tray-application-for", "60", log.string(), "100"};
    primary.detached = true;
    ASSERT_TRUE(platform::run_process(primary).has_value());
    // The log is the application's standard error, which the web view's own processes share.
    const std::string line = std::string(kNoStatusHostText) + "\n";
    ASSERT_TRUE(spin_until([&] { return read_text(log).find(line) != std::string::npos; }, 60s))
        << read_text(log);

    const auto second_log = data.path() / "second.log";
    const auto second = testing::gtk::run(
        testing::gtk::self_path(), {"--tray-application-for", "60", second_log.string(), "100"});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(read_text(second_log).find("brindle:"), std::string::npos);
    ASSERT_TRUE(
        spin_until([&] { return read_text(log).find("window shown\n") != std::string::npos; }, 30s))
        << read_text(log);
    const std::string primary_log = read_text(log);
    EXPECT_EQ(primary_log.find(line), primary_log.rfind(line)) << "said once";
    EXPECT_LT(primary_log.find(line), primary_log.find("window shown\n"));
}

// While the application still looks for a host, a second launch (started right after the
// first, as a double-click on a launcher does) waits for the search: with none found the window
// opens then. Started as "Open Brindle", the window is open at once. Either way nothing tells
// the user to launch again.
TEST(GtkApplicationStatusItem, WithoutAHostAnOpenDuringTheSearchIsNotLost) {
    for (const bool second_launch : {true, false}) {
        SCOPED_TRACE(second_launch ? "a second launch" : "started with --open");
        testing::TempDir data;
        testing::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
        const auto log = data.path() / "first.log";
        const auto second_log = data.path() / "second.log";
        platform::ProcessRequest first;
        first.program = testing::gtk::self_path();
        first.args = {"--tray-application-for", "120", log.string(), "1500"};
        if (!second_launch) first.args.emplace_back("--open");
        first.detached = true;
        ASSERT_TRUE(platform::run_process(first).has_value());
        if (second_launch) {
            const auto second =
                testing::gtk::run(testing::gtk::self_path(),
                                  {"--tray-application-for", "120", second_log.string(), "1500"});
            EXPECT_EQ(second.status, 0);
        }
        // Whichever of the two took the name first is the instance, and quits once its window
        // was shown and its search ended.
        const auto both = [&] { return read_text(log) + read_text(second_log); };
        ASSERT_TRUE(spin_until(
            [&] {
                const std::string text = both();
                return text.find("window shown\n") != std::string::npos &&
                       text.find("search ended\n") != std::string::npos;
            },
            120s))
            << both();
        const std::string text = both();
        EXPECT_EQ(text.find(kNoStatusHostText), std::string::npos) << text;
        EXPECT_EQ(text.find("window shown\n"), text.rfind("window shown\n")) << text;
        // Gone before the next case takes the same name.
        EXPECT_TRUE(spin_until(
            [] { return !testing::gtk::name_has_owner("com.ambervale.app.tray-test"); }, 60s));
    }
}

}  // namespace
}  // namespace brindle::gtk
