/*
 * Runs this test binary as real child processes on the session bus, through `self_path` with mode
 * arguments, to check the GTK application end to end. The checks are: local storage kept across
 * two desktops on one data directory, a second launch that exits with status 0 and no output while
 * the first keeps the bus name, a failing setup that ends with status 1, and a restart that keeps
 * a single instance. Each process test points XDG_DATA_HOME at its own temporary directory, so
 * runs share no data.
 */
#include "gtk/application.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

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
    // Each call builds a fresh desktop on the same `data` directory and waits for its page to
    // load, so the second run can only find the item through what the first left in that
    // directory.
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
        // The first desktop is closed and destroyed, then the main loop is spun for 1.5 s, so work
        // it left queued can finish before a new view opens the same directory.
        desktop->close();
        desktop.reset();
        testing::gtk::spin_for(1500ms);
    }
    auto desktop = open();
    auto kept = run_script(desktop->main_window()->web_view(),
                           "return localStorage.getItem('brindle-settings-v2');");
    ASSERT_TRUE(kept.has_value()) << kept.error();
    // `run_script` hands back the result as JSON text, so the stored string comes back quoted,
    // with its inner quotes escaped.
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
    // The second launch is only meaningful once the primary owns the name; the test waits up to 40
    // s for that.
    ASSERT_TRUE(spin_until([] { return name_has_owner("com.ambervale.app"); }, 40s));

    // This launch runs to completion. A silent exit with status 0, while the name keeps its owner,
    // shows it handed over without taking the primary down.
    const auto second = testing::gtk::run(testing::gtk::self_path(), {"--application-for", "60"});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.output, "");
    EXPECT_TRUE(name_has_owner("com.ambervale.app"));
}

TEST(GtkApplication, AFailedSetupIsReportedAndEndsTheApplicationWithStatusOne) {
    testing::TempDir data;
    testing::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
    const auto run = testing::gtk::run(testing::gtk::self_path(), {"--failing-setup"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("setup failed: no status item\n"), std::string::npos) << run.output;
    // A failing setup must stop start-up before activation, so "activated" must never appear in
    // the output.
    EXPECT_EQ(run.output.find("activated"), std::string::npos) << run.output;
}

// The process id of the connection that owns `name`, or 0.
unsigned owner_pid(const std::string& name) {
    // Asks the bus daemon with a 2000 ms timeout; no bus, no owner or a timeout all leave `pid` at
    // 0.
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return 0;
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    guint32 pid = 0;
    if (reply != nullptr) g_variant_get(reply, "(u)", &pid);
    return pid;
}

// Only text ended by '\n' counts as a line, so a partly written last line is dropped: "12\n34"
// gives {"12"}, and empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// A restart from the page replaces the process in place (the same process id, its arguments
// again), and the new run takes the single-instance name back: it starts as the primary, and a
// later launch still hands over to it.
TEST(GtkApplication, ARestartFromThePageKeepsOneInstance) {
    testing::TempDir data;
    testing::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
    const std::string log = (data / "starts").string();
    // A name of this test's own, so no other test's instance holds it.
    const std::string identifier = "com.ambervale.restart" + std::to_string(::getpid());
    // The instance lives until this test ends it, however long a loaded machine takes to load
    // its page before the restart.
    const std::vector<std::string> args = {"--restarting-application", log, identifier, "900"};
    // The destructor runs on every way out of the test, including a failed ASSERT. It sends
    // SIGTERM to whatever process owns the name, so no instance outlives the test.
    struct EndInstance {
        const std::string& identifier;
        ~EndInstance() {
            if (const unsigned pid = owner_pid(identifier); pid != 0)
                ::kill(static_cast<pid_t>(pid), SIGTERM);
        }
    } end_instance{identifier};
    platform::ProcessRequest primary;
    primary.program = testing::gtk::self_path();
    primary.args = args;
    primary.detached = true;
    ASSERT_TRUE(platform::run_process(primary).has_value());
    // The log gets one line per start, the process id. Two lines mean the first run and the run
    // after the restart, and the test allows up to 300 s for both.
    ASSERT_TRUE(spin_until([&] { return lines_of(testing::read_text(log)).size() >= 2; }, 300s))
        << testing::read_text(log);
    const auto starts = lines_of(testing::read_text(log));
    ASSERT_EQ(starts.size(), 2u);
    // Both starts wrote the same id, so the restart replaced the process in place instead of
    // spawning a new one.
    EXPECT_EQ(starts[0], starts[1]);
    ASSERT_TRUE(spin_until([&] { return name_has_owner(identifier.c_str()); }, 20s));
    // After the restart, that same process owns the name again.
    EXPECT_EQ(std::to_string(owner_pid(identifier)), starts[1]);

    const auto second = testing::gtk::run(testing::gtk::self_path(), args);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.output, "");
    // Still two lines: the later launch never started as a primary.
    EXPECT_EQ(lines_of(testing::read_text(log)).size(), 2u);

    const pid_t pid = static_cast<pid_t>(std::stol(starts[1]));
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    // Once the process is ended, the name must lose its owner within 60 s.
    EXPECT_TRUE(spin_until([&] { return !name_has_owner(identifier.c_str()); }, 60s));
}

}  // namespace
}  // namespace brindle::gtk
