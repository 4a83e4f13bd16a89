// The `brindle` executable as a desktop starts it: on the test's virtual display and session bus,
// with a status-item host of the test's own, in a home of its own.
#include <gtest/gtest.h>

#include <signal.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <future>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "gtk/gtk_support.hpp"
#include "gtk/status_host.hpp"
#include "manifest/context.hpp"
#include "platform/process.hpp"
#include "scan_cache/store.hpp"
#include "support/temp_home.hpp"

namespace brindle::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::gtk::FakeStatusHost;
using testing::gtk::name_has_owner;
using testing::gtk::spin_until;

constexpr const char* kBusName = "com.ambervale.app";
const std::regex kFreeSpaceTooltip("^Brindle — .* free\\)?$");

// A home and the XDG folders for one run, under one temporary folder; the home itself is made
// unless the case wants it missing.
struct Session {
    explicit Session(bool make_home = true, const fs::path& parent = fs::temp_directory_path())
        : root(parent) {
        for (const char* dir : {"data", "config", "cache", "state"}) testing::make_dir(root / dir);
        if (make_home) testing::make_dir(home);
    }
    std::vector<platform::EnvOverride> env() const {
        return {{"HOME", home.string()},
                {"XDG_DATA_HOME", (root / "data").string()},
                {"XDG_CONFIG_HOME", (root / "config").string()},
                {"XDG_CACHE_HOME", (root / "cache").string()},
                {"XDG_STATE_HOME", (root / "state").string()}};
    }
    fs::path data_file(const std::string& name) const { return home / ".brindle" / name; }

    testing::TempDir root;
    fs::path home = root / "home";
};

// One run of `brindle`, waited for on a thread of its own so that the test can go on meanwhile;
// its outputs are there once it has ended.
class Launched {
  public:
    explicit Launched(const Session& session, platform::ProcessRequest request = {}) {
        if (request.program.empty()) request.program = BRINDLE_APP_PATH;
        const auto env = session.env();
        request.env.insert(request.env.begin(), env.begin(), env.end());
        done_ = std::async(std::launch::async, [request = std::move(request)] {
            return platform::run_process(request);
        });
    }
    ~Launched() {
        // A test that failed half-way leaves no instance behind for the next.
        if (!ended_within(0ms)) {
            if (const unsigned pid = owner_pid(); pid != 0)
                ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
        if (done_.valid()) done_.wait();
    }
    Launched(const Launched&) = delete;
    Launched& operator=(const Launched&) = delete;

    bool ended_within(std::chrono::milliseconds span) {
        return result_ || done_.wait_for(span) == std::future_status::ready;
    }
    const platform::ProcessResult& result() {
        if (!result_) {
            auto outcome = done_.get();
            result_ =
                outcome ? std::move(*outcome) : platform::ProcessResult{-2, "", outcome.error()};
        }
        return *result_;
    }

    // The process that holds the application's bus name, or 0.
    static unsigned owner_pid() {
        g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (bus == nullptr) return 0;
        g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetConnectionUnixProcessID", g_variant_new("(s)", kBusName), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        guint32 pid = 0;
        if (reply != nullptr) g_variant_get(reply, "(u)", &pid);
        return pid;
    }

  private:
    std::future<std::expected<platform::ProcessResult, std::string>> done_;
    std::optional<platform::ProcessResult> result_;
};

// The lines of `text` that begin with `prefix`.
int lines_starting(const std::string& text, const std::string& prefix) {
    std::istringstream lines(text);
    int count = 0;
    for (std::string line; std::getline(lines, line);) count += line.starts_with(prefix) ? 1 : 0;
    return count;
}

// The windows named "Brindle" on the display, only the mapped ones when `visible_only`.
std::vector<std::string> brindle_windows(bool visible_only) {
    std::vector<std::string> args = {"search"};
    if (visible_only) args.emplace_back("--onlyvisible");
    args.insert(args.end(), {"--name", "^Brindle$"});
    const auto found = testing::gtk::run("xdotool", args);
    std::vector<std::string> ids;
    std::istringstream lines(found.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) ids.push_back(line);
    return ids;
}

// The visible window's place and size on the screen: x, y, width, height.
std::array<int, 4> window_geometry(const std::string& window) {
    const auto shown = testing::gtk::run("xdotool", {"getwindowgeometry", "--shell", window});
    std::array<int, 4> geometry{-1, -1, -1, -1};
    std::istringstream lines(shown.output);
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const int value = std::atoi(line.c_str() + equals + 1);
        if (key == "X") geometry[0] = value;
        if (key == "Y") geometry[1] = value;
        if (key == "WIDTH") geometry[2] = value;
        if (key == "HEIGHT") geometry[3] = value;
    }
    return geometry;
}

// Waits for the run's one registration with `host`; its service name, or empty.
std::string registered_item(FakeStatusHost& host) {
    if (!spin_until([&] { return !host.registrations().empty(); }, 120s)) return "";
    return host.registrations().front().service;
}

// Chooses "Quit" in the item's menu. The process may end before its answer to the click leaves
// it, so the answer is not waited for: the process's end is what the caller looks at.
void quit(FakeStatusHost& host, const std::string& item) {
    (void)host.click_menu_entry(item, "Quit");
}

// A start in each kind of home: the item registers with its tooltip, no window shows, the
// process keeps running until "Quit", which ends it with status 0; the stored results are read
// as they are, never rewritten, and an unreadable one is reported once.
TEST(AppLaunch, StartsWithItsItemAndNoWindowAndQuitsFromTheMenu) {
    struct Case {
        const char* what;
        bool make_home;
        // What takes the results file's place: nothing, a folder, or this text.
        enum class Results { None, Folder, Valid } results;
        bool free_space_tooltip;
        int cache_load_lines;
    };
    const std::vector<Case> cases = {
        {"an empty home", true, Case::Results::None, true, 0},
        {"a home that does not exist", false, Case::Results::None, false, 0},
        {"a folder named scan-results.json", true, Case::Results::Folder, true, 1},
        {"stored results", true, Case::Results::Valid, true, 0},
    };
    const std::string stored =
        R"({"version":2,"scannedAt":1700000000,"items":[],"summary":{"totalItems":0,)"
        R"("totalBytes":0,"categories":[]}})";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session session(c.make_home);
        const fs::path results = session.data_file(std::string(scan_cache::kStoreFileName));
        if (c.results == Case::Results::Folder) testing::make_dir(results);
        if (c.results == Case::Results::Valid) testing::write_text(results, stored);
        FakeStatusHost host;
        Launched app(session);
        const std::string item = registered_item(host);
        ASSERT_FALSE(item.empty()) << "no registration";
        const std::string tooltip = host.tooltip_title(item);
        if (c.free_space_tooltip) {
            EXPECT_TRUE(std::regex_match(tooltip, kFreeSpaceTooltip)) << tooltip;
        } else {
            EXPECT_EQ(tooltip, "Brindle");
        }
        EXPECT_EQ(brindle_windows(true), std::vector<std::string>{});
        EXPECT_FALSE(app.ended_within(0ms));

        quit(host, item);
        ASSERT_TRUE(app.ended_within(120s));
        EXPECT_EQ(app.result().exit_code, 0) << app.result().stderr_bytes;
        EXPECT_EQ(lines_starting(app.result().stderr_bytes, "scan cache load: "),
                  c.cache_load_lines)
            << app.result().stderr_bytes;
        if (c.results == Case::Results::Valid) {
            EXPECT_EQ(testing::read_text(results), stored);
        }
    }
}

// The item registered with the desktop's watcher and never clicked, as where a panel keeps the
// watcher but shows the item nowhere (xfce4-panel started while its monitor is off): a second
// launch exits 0 at once, registers nothing, and the first opens its window where the item's
// place is not known, fitted in the top-right corner of the screen (1280 × 1024, no panel: 920
// points tall, 6 below the top, 8 from the right).
TEST(AppLaunch, ASecondLaunchExitsAtOnceAndOpensTheWindow) {
    Session session;
    FakeStatusHost host;
    Launched first(session);
    const std::string item = registered_item(host);
    ASSERT_FALSE(item.empty());
    // GDK's own unmapped windows carry the title too: the set must not grow.
    const auto windows = brindle_windows(false);
    ASSERT_FALSE(windows.empty());
    EXPECT_EQ(brindle_windows(true), std::vector<std::string>{});

    platform::ProcessRequest again;
    again.program = BRINDLE_APP_PATH;
    again.env = session.env();
    const auto second = platform::run_process(again);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->exit_code, 0) << second->stderr_bytes;
    EXPECT_EQ(second->stderr_bytes, "");
    ASSERT_TRUE(spin_until([] { return brindle_windows(true).size() == 1; }, 120s));
    const std::string window = brindle_windows(true).front();
    std::array<int, 4> geometry{};
    EXPECT_TRUE(spin_until(
        [&] {
            return (geometry = window_geometry(window)) == std::array{762, 6, 510, 920};
        },
        30s))
        << ::testing::PrintToString(geometry);
    EXPECT_EQ(host.registrations().size(), 1u);
    EXPECT_EQ(brindle_windows(false), windows);
    EXPECT_FALSE(first.ended_within(0ms));
    quit(host, item);
    ASSERT_TRUE(first.ended_within(120s));
    EXPECT_EQ(first.result().exit_code, 0);
    EXPECT_EQ(first.result().stderr_bytes.find("launch Brindle again"), std::string::npos)
        << first.result().stderr_bytes;
}

// The command line of the desktop entry's action `id`, as a desktop runs it: its `Exec` split
// as the entry's quoting rules say, the program found on a `PATH` that holds the built
// `brindle` first.
platform::ProcessRequest entry_action(const std::string& id) {
    g_autoptr(GKeyFile) entry = g_key_file_new();
    g_autoptr(GError) error = nullptr;
    platform::ProcessRequest request;
    if (!g_key_file_load_from_file(entry, BRINDLE_DESKTOP_ENTRY, G_KEY_FILE_NONE, &error)) {
        ADD_FAILURE() << error->message;
        return request;
    }
    const std::string group = "Desktop Action " + id;
    g_autofree char* exec = g_key_file_get_string(entry, group.c_str(), "Exec", &error);
    g_auto(GStrv) argv = nullptr;
    if (exec == nullptr || !g_shell_parse_argv(exec, nullptr, &argv, &error)) {
        ADD_FAILURE() << group << ": " << (error ? error->message : "no Exec");
        return request;
    }
    request.program = argv[0];
    for (int i = 1; argv[i] != nullptr; ++i) request.args.emplace_back(argv[i]);
    const char* path = g_getenv("PATH");
    request.env.push_back({"PATH", fs::path(BRINDLE_APP_PATH).parent_path().string() + ":" +
                                       (path != nullptr ? path : "/usr/bin:/bin")});
    return request;
}

// Runs the entry's action `id` in `session` and waits for it.
platform::ProcessResult run_action(const Session& session, const std::string& id) {
    platform::ProcessRequest request = entry_action(id);
    const auto env = session.env();
    request.env.insert(request.env.begin(), env.begin(), env.end());
    auto ran = platform::run_process(request);
    if (!ran) return {-2, "", ran.error()};
    return std::move(*ran);
}

// The entry's two actions stand in for the status item's menu: against a running instance
// "Open Brindle" shows its window and "Quit" ends it with status 0; each action's own process
// exits 0 at once.
TEST(AppLaunch, TheDesktopEntrysActionsOpenAndQuitTheRunningInstance) {
    Session session;
    FakeStatusHost host;
    Launched app(session);
    ASSERT_FALSE(registered_item(host).empty()) << "no registration";
    EXPECT_EQ(brindle_windows(true), std::vector<std::string>{});

    const auto open = run_action(session, "open");
    EXPECT_EQ(open.exit_code, 0) << open.stderr_bytes;
    EXPECT_EQ(open.stderr_bytes, "");
    EXPECT_TRUE(spin_until([] { return brindle_windows(true).size() == 1; }, 60s));
    EXPECT_EQ(host.registrations().size(), 1u);
    EXPECT_FALSE(app.ended_within(0ms));

    const auto quit = run_action(session, "quit");
    EXPECT_EQ(quit.exit_code, 0) << quit.stderr_bytes;
    ASSERT_TRUE(app.ended_within(120s));
    EXPECT_EQ(app.result().exit_code, 0) << app.result().stderr_bytes;
}

// With no instance running, "Quit" starts nothing (no bus name, no window, nothing written in
// the home) and exits 0; "Open Brindle" starts the application with its window open, which
// "Quit" then ends.
TEST(AppLaunch, TheDesktopEntrysActionsWithNoInstanceRunning) {
    Session session;
    ASSERT_FALSE(name_has_owner(kBusName));
    const auto quit = run_action(session, "quit");
    EXPECT_EQ(quit.exit_code, 0) << quit.stderr_bytes;
    EXPECT_EQ(quit.stderr_bytes, "");
    EXPECT_FALSE(name_has_owner(kBusName));
    EXPECT_EQ(brindle_windows(false), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(session.home / ".brindle"));
    EXPECT_TRUE(fs::is_empty(session.root / "data")) << "the web view's storage was made";

    FakeStatusHost host;
    Launched app(session, entry_action("open"));
    ASSERT_FALSE(registered_item(host).empty()) << "no registration";
    EXPECT_TRUE(spin_until([] { return brindle_windows(true).size() == 1; }, 60s));
    EXPECT_FALSE(app.ended_within(0ms));
    EXPECT_EQ(run_action(session, "quit").exit_code, 0);
    ASSERT_TRUE(app.ended_within(120s));
    EXPECT_EQ(app.result().exit_code, 0) << app.result().stderr_bytes;
}

// On a desktop with no tray at all, a second launch started right after the first (a
// double-click on a launcher, long before the first has finished looking for a tray) opens the
// window once the search has ended, fitted in the screen's top-right corner (1280 × 1024, no
// panel: 920 points tall, 6 below the top, 8 from the right); nothing says a launch is still
// needed. "Quit" from the desktop entry then ends it.
TEST(AppLaunch, WithNoTrayASecondLaunchDuringStartUpOpensTheWindowOnceReady) {
    Session session;
    ASSERT_FALSE(name_has_owner(kBusName));
    // Started so close together that either may take the name first: the other hands its
    // activation over and exits 0.
    Launched first(session);
    Launched second(session);
    ASSERT_TRUE(spin_until([] { return brindle_windows(true).size() == 1; }, 120s));
    const auto geometry = window_geometry(brindle_windows(true).front());
    ::testing::Test::RecordProperty(
        "geometry", std::to_string(geometry[0]) + "," + std::to_string(geometry[1]) + " " +
                        std::to_string(geometry[2]) + "x" + std::to_string(geometry[3]));
    EXPECT_EQ(geometry, (std::array<int, 4>{762, 6, 510, 920}));
    EXPECT_TRUE(first.ended_within(0ms) || second.ended_within(0ms));

    const auto quit = run_action(session, "quit");
    EXPECT_EQ(quit.exit_code, 0) << quit.stderr_bytes;
    for (Launched* launch : {&first, &second}) {
        ASSERT_TRUE(launch->ended_within(120s));
        EXPECT_EQ(launch->result().exit_code, 0) << launch->result().stderr_bytes;
        EXPECT_EQ(launch->result().stderr_bytes.find("launch Brindle again"), std::string::npos)
            << launch->result().stderr_bytes;
    }
}

// "Quit" needs only the session bus: without a display it ends the running instance, or exits
// 0 when none runs; without a bus (nor a display) it exits 0 too. It never says anything. Then
// GLib's own tool asks the instance's action `quit` and hears its answer (status 0).
TEST(AppLaunch, QuitNeedsNoDisplayAndAnswersItsCaller) {
    struct Case {
        const char* what;
        bool running;
        bool bus;
    };
    const std::vector<Case> cases = {
        {"no display, none running", false, true},
        {"no display, an instance running", true, true},
        {"no display and no bus", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session session;
        std::optional<Launched> app;
        std::optional<FakeStatusHost> host;
        if (c.running) {
            host.emplace();
            app.emplace(session);
            ASSERT_FALSE(registered_item(*host).empty()) << "no registration";
        }
        platform::ProcessRequest request = entry_action("quit");
        const auto env = session.env();
        request.env.insert(request.env.begin(), env.begin(), env.end());
        request.env.push_back({"DISPLAY", std::nullopt});
        request.env.push_back({"WAYLAND_DISPLAY", std::nullopt});
        if (!c.bus) {
            request.env.push_back(
                {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (session.root / "no-bus").string()});
        }
        const auto ran = platform::run_process(request);
        ASSERT_TRUE(ran) << ran.error();
        EXPECT_EQ(ran->exit_code, 0) << ran->stderr_bytes;
        EXPECT_EQ(ran->stderr_bytes, "");
        if (!app) {
            EXPECT_FALSE(fs::exists(session.home / ".brindle"));
        }
        if (app) {
            ASSERT_TRUE(app->ended_within(120s));
            EXPECT_EQ(app->result().exit_code, 0) << app->result().stderr_bytes;
        }
    }

    Session session;
    FakeStatusHost host;
    Launched app(session);
    ASSERT_FALSE(registered_item(host).empty()) << "no registration";
    const auto asked = testing::gtk::run("gapplication", {"action", kBusName, "quit"});
    EXPECT_EQ(asked.status, 0) << asked.output;
    EXPECT_EQ(asked.output, "");
    ASSERT_TRUE(app.ended_within(120s));
    EXPECT_EQ(app.result().exit_code, 0) << app.result().stderr_bytes;
}

// No display to open: start-up reports it as a framework that cannot build the application,
// in one line, with status 101, and touches nothing in the home.
TEST(AppLaunch, WithoutADisplayStartUpEndsWithItsOwnReport) {
    struct Case {
        std::optional<std::string> display;
        std::string report;
    };
    const std::vector<Case> cases = {
        {":4242", "error while running Brindle: cannot open display :4242\n"},
        {std::nullopt, "error while running Brindle: cannot open a display: DISPLAY is unset\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display.value_or("unset"));
        Session session;
        platform::ProcessRequest request;
        request.program = BRINDLE_APP_PATH;
        request.env = session.env();
        request.env.push_back({"DISPLAY", c.display});
        request.env.push_back({"WAYLAND_DISPLAY", std::nullopt});
        const auto ran = platform::run_process(request);
        ASSERT_TRUE(ran) << ran.error();
        EXPECT_EQ(ran->exit_code, 101);
        EXPECT_EQ(ran->stderr_bytes, c.report);
        EXPECT_FALSE(fs::exists(session.home / ".brindle"));
    }
}

// A command line it does not take: one line naming the word on standard error and status 2,
// with a display, without one and with one that cannot be opened (never tried), having started
// nothing: no bus name, no window, nothing in the home or its XDG folders.
TEST(AppLaunch, ACommandLineItDoesNotTakeEndsWithOneLineAndStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string report;
    };
    const std::string usage = "; usage: brindle [--open | --quit | --version]\n";
    const std::vector<Case> cases = {
        {{"--no-such-option"}, "brindle: unknown option \"--no-such-option\"" + usage},
        {{"--open", "extra"}, "brindle: unexpected argument \"extra\"" + usage},
        {{"--quit", "--open"}, "brindle: unexpected argument \"--open\"" + usage},
        {{"notes.txt"}, "brindle: unexpected argument \"notes.txt\"" + usage},
    };
    const std::vector<std::optional<std::string>> displays = {std::string(g_getenv("DISPLAY")),
                                                              std::nullopt, ":4242"};
    ASSERT_FALSE(name_has_owner(kBusName));
    for (const Case& c : cases) {
        for (const auto& display : displays) {
            SCOPED_TRACE(c.args.front() + " on " + display.value_or("no display"));
            Session session;
            platform::ProcessRequest request;
            request.program = BRINDLE_APP_PATH;
            request.args = c.args;
            request.env = session.env();
            request.env.push_back({"DISPLAY", display});
            request.env.push_back({"WAYLAND_DISPLAY", std::nullopt});
            const auto ran = platform::run_process(request);
            ASSERT_TRUE(ran) << ran.error();
            EXPECT_EQ(ran->exit_code, 2);
            EXPECT_EQ(ran->stderr_bytes, c.report);
            EXPECT_EQ(ran->stdout_bytes, "");
            EXPECT_FALSE(name_has_owner(kBusName));
            EXPECT_EQ(brindle_windows(false), std::vector<std::string>{});
            EXPECT_FALSE(fs::exists(session.home / ".brindle"));
            for (const char* dir : {"data", "config", "cache", "state"})
                EXPECT_TRUE(fs::is_empty(session.root / dir)) << dir;
        }
    }
}

// `brindle --version`, as an update runs its new build before putting it in place: the version
// and status 0 without a display, having started nothing.
TEST(AppLaunch, VersionSaysTheVersionWithoutADisplayAndStartsNothing) {
    Session session;
    platform::ProcessRequest request;
    request.program = BRINDLE_APP_PATH;
    request.args = {"--version"};
    request.env = session.env();
    request.env.push_back({"DISPLAY", std::nullopt});
    request.env.push_back({"WAYLAND_DISPLAY", std::nullopt});
    request.env.push_back({"DBUS_SESSION_BUS_ADDRESS", std::nullopt});
    const auto ran = platform::run_process(request);
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(ran->exit_code, 0);
    EXPECT_EQ(ran->stdout_bytes, "brindle " + manifest::kAppVersion.text() + "\n");
    EXPECT_EQ(ran->stderr_bytes, "");
    EXPECT_FALSE(name_has_owner(kBusName));
    EXPECT_FALSE(fs::exists(session.home / ".brindle"));
    for (const char* dir : {"data", "config", "cache", "state"})
        EXPECT_TRUE(fs::is_empty(session.root / dir)) << dir;
}

// Whether the activity log records the end of a drain.
bool drain_completed(const fs::path& log) {
    std::istringstream lines(testing::read_text(log));
    for (std::string line; std::getline(lines, line);) {
        const auto entry = nlohmann::json::parse(line, nullptr, false);
        if (entry.is_object() && entry.value("event", "") == "scan_completed" &&
            entry.value("scanType", "") == "drain")
            return true;
    }
    return false;
}

// "Quit" in the middle of a committed drain over a developer's home: the process ends at once
// (long before the drain could), with status 0, and the files the drain was writing are whole.
TEST(AppLaunch, QuitDuringACommittedDrainEndsAtOnceAndLeavesWholeFiles) {
    Session session(false, testing::fast_temp_parent());
    {
        const auto made =
            testing::gtk::run("python3", {BRINDLE_MAKE_TREE, "home", session.home.string()});
        ASSERT_EQ(made.status, 0) << made.output;
    }
    FakeStatusHost host;
    Launched app(session);
    const std::string item = registered_item(host);
    ASSERT_FALSE(item.empty());
    // No results yet: opening the window starts a committed drain.
    ASSERT_TRUE(host.click_menu_entry(item, "Open Brindle")) << host.last_error;
    const fs::path results = session.data_file("scan-results.json");
    const fs::path index = session.data_file("walk-index.json");
    const fs::path activity = session.data_file("activity.jsonl");
    // The drain has committed its first categories.
    ASSERT_TRUE(spin_until([&] { return fs::exists(results) && fs::exists(index); }, 300s));
    ASSERT_FALSE(drain_completed(activity)) << "the drain ended before the test could quit";

    const auto asked = std::chrono::steady_clock::now();
    quit(host, item);
    ASSERT_TRUE(spin_until([] { return !name_has_owner(kBusName); }, 60s));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - asked);
    ::testing::Test::RecordProperty("quit_ms", std::to_string(took.count()));
    // The drain over this tree runs for minutes; a quit that waited for it would show here.
    EXPECT_LT(took, 10s) << took.count() << " ms";
    ASSERT_TRUE(app.ended_within(120s));
    EXPECT_EQ(app.result().exit_code, 0) << app.result().stderr_bytes;
    EXPECT_FALSE(drain_completed(activity));

    EXPECT_TRUE(scan_cache::parse_store(testing::read_text(results)).has_value());
    EXPECT_FALSE(nlohmann::json::parse(testing::read_text(index), nullptr, false).is_discarded());
}

}  // namespace
}  // namespace brindle::app
