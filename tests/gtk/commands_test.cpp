#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "auto_scan/coordinator.hpp"
#include "commands/dispatch.hpp"
#include "gtk/gtk_support.hpp"
#include "models/json.hpp"
#include "scan_cache/state.hpp"

namespace brindle::gtk {
namespace {

using testing::gtk::Json;

// The page's calls through the real bridge into the application's dispatcher, with a home of
// the test's own and the pooled runtime.
TEST(Commands, PageCallsReachTheDispatcherAndItsRepliesComeBack) {
    testing::TempHome home;
    testing::TempDir dist;
    testing::TempDir data;
    auto state = std::make_shared<scan_cache::AppScanState>();
    models::ScanItem item;
    item.id = "a";
    item.category = models::Category::DevCache;
    item.path = "/h/p/node_modules";
    item.size_bytes = 10;
    state->items.lock()->push_back(item);

    DesktopOptions options;
    options.context = testing::gtk::context_of(dist.path(), testing::gtk::test_page());
    options.dispatcher = commands::handle_command;
    options.runtime = std::make_shared<platform::PooledRuntime>();
    options.state = {state, std::make_shared<auto_scan::AutoScanCoordinator>()};
    options.data_dir = data.path();
    auto desktop = GtkDesktop::create(std::move(options));
    WebKitWebView* view = desktop->main_window()->web_view();
    ASSERT_TRUE(testing::gtk::wait_loaded(view));
    const auto eval = [&](const std::string& body) { return testing::gtk::eval(view, body); };
    const auto error_of = [&](const std::string& call) {
        return eval("try { await " + call +
                    "; return 'resolved'; } catch (e) { return e.message; }");
    };

    // Synchronous.
    EXPECT_EQ(eval("return await window.__ipc.invoke('get_scan_results', {category: 'DevCache'});"),
              testing::gtk::Json::parse("[" + models::to_json(item) + "]"));
    EXPECT_EQ(error_of("window.__ipc.invoke('prune_scan_items', {paths: []})"),
              "command prune_scan_items: argument ids: missing required value");
    // Asynchronous: answered later from the worker, on the main thread.
    const auto disk = eval("return await window.__ipc.invoke('get_disk_info');");
    ASSERT_TRUE(disk.is_object()) << disk.dump();
    EXPECT_TRUE(disk["totalBytes"].is_number_unsigned()) << disk.dump();
    EXPECT_EQ(disk["usedBytes"].get<std::uint64_t>() + disk["availableBytes"].get<std::uint64_t>(),
              disk["totalBytes"].get<std::uint64_t>())
        << disk.dump();
    // Unknown.
    EXPECT_EQ(error_of("window.__ipc.invoke('Get_scan_results', {})"),
              "command Get_scan_results not found");
    desktop->close();
}

// Every progress event of a deletion is emitted on the pool and the reply comes from the worker,
// yet the page has seen all of them when the reply arrives.
TEST(Commands, DeletionProgressReachesThePageBeforeTheReply) {
    testing::TempHome home;
    testing::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
    testing::TempDir dist;
    testing::TempDir data;
    Json paths = Json::array();
    for (int i = 0; i < 40; ++i) {
        const auto path = home / "Downloads" / ("f" + std::to_string(i));
        testing::write_file(path, 10);
        paths.push_back(path.string());
    }

    DesktopOptions options;
    options.context = testing::gtk::context_of(dist.path(), testing::gtk::test_page());
    options.dispatcher = commands::handle_command;
    options.runtime = std::make_shared<platform::PooledRuntime>();
    auto state = std::make_shared<scan_cache::AppScanState>();
    {
        // The commands delete only what the results hold.
        models::ScanItem downloads;
        downloads.id = "downloads-folder";
        downloads.category = models::Category::Downloads;
        downloads.name = "Downloads";
        downloads.path = (home / "Downloads").string();
        downloads.is_deletable = true;
        state->items.lock()->push_back(std::move(downloads));
    }
    options.state = {state, std::make_shared<auto_scan::AutoScanCoordinator>()};
    options.data_dir = data.path();
    auto desktop = GtkDesktop::create(std::move(options));
    WebKitWebView* view = desktop->main_window()->web_view();
    ASSERT_TRUE(testing::gtk::wait_loaded(view));
    for (const char* command : {"move_to_trash", "delete_permanently"}) {
        SCOPED_TRACE(command);
        const std::string dry_run = command == std::string("move_to_trash") ? "true" : "false";
        const std::string call = std::string("window.__ipc.invoke('") + command +
                                 "', {paths: " + paths.dump() + ", dryRun: " + dry_run + "})";
        const Json seen = testing::gtk::eval(
            view,
            "const log = [];"
            "const stop = await window.__ipc.listen('delete_progress', (p) => log.push(p));"
            "const reply = await " +
                call +
                ";"
                "const atReply = log.slice();"
                "stop();"
                "return [atReply, reply];");
        ASSERT_TRUE(seen.is_array()) << seen.dump();
        const Json& events = seen[0];
        ASSERT_EQ(events.size(), paths.size() + 1) << seen.dump();
        for (std::size_t i = 0; i < paths.size(); ++i) {
            EXPECT_EQ(events[i]["completed"], i);
            EXPECT_EQ(events[i]["currentPath"], paths[i]);
        }
        EXPECT_EQ(events.back()["currentPath"], "");
        EXPECT_EQ(events.back()["bytesDeleted"], 400);
        EXPECT_EQ(seen[1]["succeeded"], paths);
    }
    EXPECT_FALSE(std::filesystem::exists(home / "Downloads" / "f0"));
    desktop->close();
}

}  // namespace
}  // namespace brindle::gtk
