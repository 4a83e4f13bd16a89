#include <gtest/gtest.h>

#include <memory>

#include "auto_scan/coordinator.hpp"
#include "commands/dispatch.hpp"
#include "gtk/gtk_support.hpp"
#include "models/json.hpp"
#include "scan_cache/state.hpp"

namespace brindle::gtk {
namespace {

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

}  // namespace
}  // namespace brindle::gtk
