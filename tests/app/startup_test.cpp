/*
 * Tests the start-up path. `run` hands an AppBuilder and context to a Framework, and `setup_app`
 * builds the status item and window chrome before starting the background work. RecordingFramework
 * runs the setup hook over a FakeApp so tests can inspect the managed state. recording_services
 * replaces the loop, watcher and monitor starters with recorders that log their start order into a
 * Started. run_with ties these together, capturing standard error and every status passed to
 * end_process, while the SetupApp fixture calls `setup_app` directly with its own shared scan
 * state.
 */
#include "app/startup.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "disk/icon.hpp"
#include "disk/monitor.hpp"
#include "manifest/embedded.hpp"
#include "scan_cache/store.hpp"
#include "support/command_call.hpp"
#include "support/fake_desktop.hpp"
#include "support/temp_home.hpp"

namespace brindle::app {
namespace {

using nlohmann::json;
using testing::FakeApp;

// The framework as `run` sees it: keeps what it was handed, then, as the layer does once its
// window exists, calls the setup hook with a handle over a fake desktop that carries the managed
// state, and answers `status`.
class RecordingFramework final : public Framework {
  public:
    std::expected<int, std::string> run(AppBuilder builder,
                                        std::shared_ptr<const manifest::AppContext> context,
                                        RunEventHandler on_run_event) override {
        // The FakeApp is built from `builder.state` before the hook runs, so the handle the hook
        // gets carries exactly the state `run` registered; the tests compare the started pointers
        // with `builder.state` for that reason.
        app.emplace(std::make_shared<testing::InlineRuntime>(), builder.state);
        app->desktop->add_window("main");
        // The hook's outcome is kept, not checked, so each test decides whether setup had to
        // succeed.
        setup_result = builder.setup(app->handle);
        this->builder = std::move(builder);
        this->context = std::move(context);
        run_event_handler = std::move(on_run_event);
        // `status` defaults to 0; a test sets an int or an unexpected string to see how `run`
        // turns the framework's answer into the process's end.
        return status;
    }

    std::expected<int, std::string> status = 0;
    AppBuilder builder;
    std::shared_ptr<const manifest::AppContext> context;
    RunEventHandler run_event_handler;
    // Empty until `run` is called, so tests assert it is set before reading `app->handle`.
    std::optional<FakeApp> app;
    std::optional<platform::Outcome<void>> setup_result;
};

// What the background work was started with, in the order it was started.
struct Started {
    std::vector<std::string> order;
    std::shared_ptr<scan_cache::AppScanState> loop_state;
    std::shared_ptr<auto_scan::AutoScanCoordinator> loop_coordinator;
    std::shared_ptr<auto_scan::AutoScanCoordinator> watch_coordinator;
};

// Services that record instead of starting threads; the monitor applies its first refresh for
// real, as the application's does, and only its thread is not started.
SetupServices recording_services(Started& started) {
    SetupServices services;
    // Each recorder captures `started` by reference, so the Started must outlive the returned
    // services and every call through them.
    services.spawn_auto_scan_loop = [&started](const platform::AppHandle&,
                                               std::shared_ptr<scan_cache::AppScanState> state,
                                               std::shared_ptr<auto_scan::AutoScanCoordinator> c) {
        started.order.push_back("loop");
        started.loop_state = std::move(state);
        started.loop_coordinator = std::move(c);
    };
    services.spawn_fs_watch = [&started](std::shared_ptr<auto_scan::AutoScanCoordinator> c) {
        started.order.push_back("watch");
        started.watch_coordinator = std::move(c);
    };
    services.spawn_disk_monitor = [&started](const platform::AppHandle& app) {
        started.order.push_back("monitor");
        // The real monitor is called so its first refresh reaches the fake status item; the
        // tooltip check in BuildsTheItemAndTheChromeThenStartsTheWorkInOrder depends on this.
        disk::spawn_disk_monitor(
            app, [](platform::Task) -> std::expected<void, std::string> { return {}; });
    };
    return services;
}

// `returned` starts at -1 so a run that never assigns it shows; `ended` keeps every status handed
// to end_process, so a test can check it was called exactly once.
struct Ran {
    int returned = -1;
    std::vector<int> ended;
    std::string stderr_text;
};

Ran run_with(RecordingFramework& framework, Started& started) {
    RunOptions options;
    options.services = recording_services(started);
    Ran ran;
    // Replacing end_process keeps the test process alive; each status it receives is appended
    // rather than acted on.
    options.end_process = [&ran](int status) { ran.ended.push_back(status); };
    ::testing::internal::CaptureStderr();
    ran.returned = run(framework, manifest::embedded_assets(), std::move(options));
    ran.stderr_text = ::testing::internal::GetCapturedStderr();
    return ran;
}

std::filesystem::path results_file(const testing::TempHome& home) {
    // The results file sits in the temporary home's `.brindle` folder under the store's own file
    // name.
    return home / ".brindle" / std::string(scan_cache::kStoreFileName);
}

// Results of one Dotfiles item, `home`'s `.old-tool` (which must exist to be kept at start).
std::string stored_results(const testing::TempHome& home) {
    // The item's path is built from `home`, so the check at start looks inside this test's own
    // home; the text carries `version`, which the reply to get_cached_scan leaves out.
    return R"({"version":2,"scannedAt":1700000000,"items":[{"id":"8e0c3f4e-2f9a-4c57-9d6b-6f1a2b3c4d5e",)"
           R"("category":"Dotfiles","name":".old-tool","path":")" +
           (home / ".old-tool").string() +
           R"(","sizeBytes":4096,)"
           R"("lastModified":1600000000,"lastAccessed":null,"verdict":"Remove","description":"d",)"
           R"("relatedApp":null,"isDeletable":true,"storeKind":null,"hasChildren":true,)"
           R"("cacheKind":null,"browserKind":null}],"summary":{"totalItems":1,"totalBytes":4096,)"
           R"("categories":[{"category":"Dotfiles","itemCount":1,"totalBytes":4096}]}})";
}

TEST(Run, RegistersInOrderRunsTheLoopAndEndsWithItsStatus) {
    testing::TempHome home;
    RecordingFramework framework;
    // A status of 7 shows up both in `ended` and in `returned`, showing that `run` passes the
    // framework's int to end_process and also returns it.
    framework.status = 7;
    Started started;
    const Ran ran = run_with(framework, started);

    EXPECT_EQ(ran.stderr_text, "");
    EXPECT_EQ(ran.ended, std::vector<int>{7});
    EXPECT_EQ(ran.returned, 7);
    EXPECT_EQ(framework.builder.plugins,
              (std::vector<std::string>{"opener", "updater", "process"}));
    ASSERT_NE(framework.builder.state.scan_state, nullptr);
    ASSERT_NE(framework.builder.state.coordinator, nullptr);
    EXPECT_TRUE(framework.builder.on_window_event);
    EXPECT_TRUE(framework.builder.dispatcher);
    EXPECT_TRUE(framework.run_event_handler);
    // The coordinator starts at rest.
    auto& coordinator = *framework.builder.state.coordinator;
    EXPECT_FALSE(coordinator.running.load());
    EXPECT_FALSE(coordinator.committed_pending.load());
    EXPECT_FALSE(coordinator.committed.load());
    EXPECT_FALSE(coordinator.last_drain.lock()->has_value());
    // The context is the built-in one, with its hidden window.
    ASSERT_NE(framework.context, nullptr);
    ASSERT_NE(framework.context->window("main"), nullptr);
    EXPECT_FALSE(framework.context->window("main")->visible);
    EXPECT_EQ(framework.context->manifest.identifier, "com.ambervale.app");

    // The setup hook took over the very objects that are managed state.
    ASSERT_TRUE(framework.setup_result.has_value());
    EXPECT_TRUE(framework.setup_result->has_value());
    // The recorders log in call order, so this pins the loop first, then the watcher, then the
    // monitor.
    EXPECT_EQ(started.order, (std::vector<std::string>{"loop", "watch", "monitor"}));
    EXPECT_EQ(started.loop_state, framework.builder.state.scan_state);
    EXPECT_EQ(started.loop_coordinator, framework.builder.state.coordinator);
    EXPECT_EQ(started.watch_coordinator, framework.builder.state.coordinator);
    // With no stored results the page gets null.
    EXPECT_EQ(testing::call_command(framework.app->handle, "get_cached_scan").value_or("?"),
              "null");
}

TEST(Run, StoredResultsAreServedAsStoredAndAnUnreadableFileIsReportedOnce) {
    struct Case {
        const char* what;
        bool unreadable;
        std::string expected_stderr;
        json expected_reply;
    };
    // The valid case's expected reply is filled in inside the loop, once the home that its path
    // depends on exists; the unreadable case expects a JSON null reply.
    const std::vector<Case> cases = {
        {"valid", false, "", json::object()},
        {"a folder in its place", true, "scan cache load: read scan cache: Is a directory\n",
         nullptr},
    };
    // Taken by value so `expected_reply` can be set for this iteration only.
    for (Case c : cases) {
        testing::TempHome home;
        const std::string stored = stored_results(home);
        if (c.unreadable) {
            // A directory in the file's place makes the read fail; start still goes on, ends with
            // 0, and serves null.
            testing::make_dir(results_file(home));
        } else {
            testing::make_dir(home / ".old-tool");
            testing::write_text(results_file(home), stored);
            c.expected_reply = json::parse(stored);
            // The reply is the stored document without its `version` field.
            c.expected_reply.erase("version");
        }
        RecordingFramework framework;
        Started started;
        const Ran ran = run_with(framework, started);
        EXPECT_EQ(ran.stderr_text, c.expected_stderr) << c.what;
        EXPECT_EQ(ran.ended, std::vector<int>{0}) << c.what;
        ASSERT_TRUE(framework.app) << c.what;
        const auto reply = testing::call_command(framework.app->handle, "get_cached_scan");
        ASSERT_TRUE(reply) << c.what << ": " << reply.error();
        EXPECT_EQ(json::parse(*reply), c.expected_reply) << c.what;
        if (!c.unreadable) {
            // The file is left byte for byte as stored, since the item's path exists and nothing
            // needed rewriting.
            EXPECT_EQ(testing::read_text(results_file(home)), stored) << c.what;
        }
    }
}

TEST(Run, AFrameworkThatCannotBuildTheApplicationEndsStartUp) {
    testing::TempHome home;
    RecordingFramework framework;
    // An error string is printed with the program's prefix and the process ends with 101.
    framework.status = std::unexpected("no display");
    Started started;
    const Ran ran = run_with(framework, started);
    EXPECT_EQ(ran.stderr_text, "error while running Brindle: no display\n");
    EXPECT_EQ(ran.ended, std::vector<int>{101});
}

// `shared` is declared before `app`, so the FakeApp is built from the same state and coordinator
// pointers that `setup_app` later receives.
class SetupApp : public ::testing::Test {
  protected:
    shell::SharedScan shared{std::make_shared<scan_cache::AppScanState>(),
                             std::make_shared<auto_scan::AutoScanCoordinator>()};
    testing::TempHome home;
    FakeApp app{std::make_shared<testing::InlineRuntime>(),
                platform::ManagedState{shared.state, shared.coordinator}};
    Started started;
};

TEST_F(SetupApp, BuildsTheItemAndTheChromeThenStartsTheWorkInOrder) {
    const auto window = app.desktop->add_window("main");
    SetupServices services = recording_services(started);
    // What had happened by the time the first thread was started.
    std::optional<platform::StatusItemSpec> item_at_loop;
    std::vector<std::string> window_calls_at_loop;
    std::optional<platform::ActivationPolicy> policy_at_loop;
    // Wraps the recorder to snapshot the desktop at the moment the first thread starts, proving
    // the item, the chrome and the activation policy all come before any background work.
    services.spawn_auto_scan_loop = [&, record = services.spawn_auto_scan_loop](
                                        const platform::AppHandle& handle, auto state, auto c) {
        if (auto item = app.desktop->fake_status_item("brindle-tray")) item_at_loop = item->spec();
        window_calls_at_loop = window->calls();
        policy_at_loop = app.desktop->activation_policy();
        record(handle, std::move(state), std::move(c));
    };

    ASSERT_TRUE(setup_app(app.handle, shared, services));
    EXPECT_EQ(started.order, (std::vector<std::string>{"loop", "watch", "monitor"}));
    EXPECT_EQ(policy_at_loop, platform::ActivationPolicy::Accessory);
    ASSERT_TRUE(item_at_loop);
    EXPECT_EQ(item_at_loop->id, "brindle-tray");
    EXPECT_EQ(item_at_loop->tooltip, "Brindle");
    EXPECT_FALSE(item_at_loop->icon_is_template);
    EXPECT_FALSE(item_at_loop->menu_on_left_click);
    // The starting icon is the 128 by 128 image for `DiskPressure::Ok`, set before any refresh.
    EXPECT_EQ(item_at_loop->icon.width, 128u);
    EXPECT_EQ(item_at_loop->icon.height, 128u);
    EXPECT_EQ(item_at_loop->icon.pixels, disk::status_icon(models::DiskPressure::Ok).pixels);
    ASSERT_EQ(item_at_loop->menu.items.size(), 2u);
    const std::vector<std::pair<std::string, std::string>> menu = {
        {item_at_loop->menu.items[0].id, item_at_loop->menu.items[0].text},
        {item_at_loop->menu.items[1].id, item_at_loop->menu.items[1].text}};
    EXPECT_EQ(menu, (std::vector<std::pair<std::string, std::string>>{{"open", "Open Brindle"},
                                                                      {"quit", "Quit"}}));
    for (const auto& entry : item_at_loop->menu.items) {
        EXPECT_TRUE(entry.enabled);
        EXPECT_EQ(entry.accelerator, std::nullopt);
    }
    EXPECT_EQ(
        window_calls_at_loop,
        (std::vector<std::string>{"set_background_color 0 0 0 0",
                                  "set_webview_background_color 0 0 0 0", "set_corner_radius 14",
                                  "set_shadow on", "set_effects header-view active radius 14"}));
    // The monitor's first refresh has replaced "Brindle" before the hook returns.
    const auto tooltip = app.desktop->fake_status_item("brindle-tray")->tooltip();
    ASSERT_TRUE(tooltip);
    // The tooltip must start with "Brindle — " and end with "free", optionally followed by a
    // closing parenthesis.
    EXPECT_TRUE(std::regex_match(*tooltip, std::regex("^Brindle — .* free\\)?$"))) << *tooltip;
    // The window stays hidden; "quit" ends the process with status 0.
    EXPECT_FALSE(window->visible());
    // Choosing "quit" on the item sets the fake desktop's exit code rather than ending the test.
    app.desktop->fake_status_item("brindle-tray")->choose(app.handle, "quit");
    EXPECT_EQ(app.desktop->exit_code(), 0);
}

TEST_F(SetupApp, WithoutAWindowTheChromeIsSkippedAndTheRestRuns) {
    // No window was added, yet the hook still succeeds, builds the item and starts all three
    // services.
    ASSERT_TRUE(setup_app(app.handle, shared, recording_services(started)));
    EXPECT_NE(app.desktop->fake_status_item("brindle-tray"), nullptr);
    EXPECT_EQ(started.order, (std::vector<std::string>{"loop", "watch", "monitor"}));
}

TEST_F(SetupApp, AStatusItemThatCannotBeBuiltIsTheHooksErrorAndNothingStarts) {
    const auto window = app.desktop->add_window("main");
    // Building the status item now fails with this text, which the hook returns unchanged; the
    // empty window calls show the item is built before the chrome.
    app.desktop->fail_status_items("no session bus");
    const auto result = setup_app(app.handle, shared, recording_services(started));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "no session bus");
    EXPECT_TRUE(started.order.empty());
    EXPECT_TRUE(window->calls().empty());
}

}  // namespace
}  // namespace brindle::app
