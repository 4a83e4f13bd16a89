#include "gtk/platform_operations.hpp"

#include <gtest/gtest.h>

#include "gtk/gtk_support.hpp"
#include "platform/process.hpp"
#include "platform/updater/updater.hpp"
#include "support/release_server.hpp"

namespace brindle::gtk {
namespace {

using testing::gtk::Json;
using testing::gtk::SharedDesktop;

TEST(PlatformOperations, FollowThePermissionSet) {
    auto& shared = SharedDesktop::get();
    const auto outcome = [&](const std::string& name) {
        return shared.eval("try { return ['ok', await window.__ipc.invoke('" + name +
                           "', {})]; } catch (e) { return ['err', e.message]; }");
    };
    EXPECT_EQ(outcome("platform.window.setTitle"),
              Json::array({"err", permission_error_text("platform.window.setTitle")}));
    EXPECT_EQ(outcome("platform.window.close"),
              Json::array({"err", permission_error_text("platform.window.close")}));
    EXPECT_EQ(outcome("platform.window.toggleMaximize"), Json::array({"ok", nullptr}));
    gtk_window_unmaximize(shared.desktop().main_window()->gtk_window());
    EXPECT_EQ(outcome("platform.updater.check"), Json::array({"err", "not supported"}));
    EXPECT_EQ(outcome("platform.process.restart"), Json::array({"err", "not supported"}));
    EXPECT_EQ(outcome("platform.window.startDragging"), Json::array({"ok", nullptr}));
}

// The page drives the updater through the bridge: a check against a release server of the test's
// own, then the download with its progress events, which replaces a copy of an executable.
TEST(PlatformOperations, TheUpdaterRunsOffTheMainThreadWithProgressForThePage) {
    testing::TempDir dist;
    testing::TempDir data;
    testing::TempDir app;
    const std::filesystem::path executable = app / "brindle";
    testing::write_text(executable, "#!/bin/sh\necho old\n");
    std::filesystem::permissions(executable, std::filesystem::perms(0755));
    const std::string build = testing::update_build("0.2.0", 150 * 1024);

    testing::MinisignKey key;
    testing::LoopbackServer server;
    std::string manifest = testing::release_manifest_json(
        "0.2.0", server.url("/brindle"), key.sign(build, false, testing::release_comment("0.2.0")));
    server.routes().Get("/release/latest.json",
                        [&](const httplib::Request&, httplib::Response& res) {
                            res.set_content(manifest, "application/json");
                        });
    server.routes().Get("/silent",
                        [&](const httplib::Request&, httplib::Response&) { server.hold(); });
    server.routes().Get("/brindle", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(build, "application/octet-stream");
    });
    server.start();

    const auto updater_for = [&](const std::string& endpoint) {
        return std::make_shared<platform::updater::Updater>(platform::updater::UpdaterConfig{
            .endpoint = endpoint,
            .pubkey = key.pubkey(),
            .current_version = "0.1.5",
            .platform = "linux-x86_64",
            .executable = executable,
            .ca_file = testing::LoopbackServer::certificate().string()});
    };
    const auto open = [&](std::shared_ptr<platform::updater::Updater> updater) {
        DesktopOptions options;
        options.context = testing::gtk::context_of(dist.path(), testing::gtk::test_page());
        options.data_dir = data.path();
        options.runtime = std::make_shared<platform::PooledRuntime>();
        options.updater = std::move(updater);
        auto desktop = GtkDesktop::create(std::move(options));
        EXPECT_TRUE(testing::gtk::wait_loaded(desktop->main_window()->web_view()));
        return desktop;
    };

    {
        // A check that hangs leaves the main thread free: a main-thread operation answers first.
        auto desktop = open(updater_for(server.url("/silent")));
        WebKitWebView* view = desktop->main_window()->web_view();
        EXPECT_EQ(testing::gtk::eval(view, R"(
            window.order = [];
            window.pending = window.__ipc.invoke('platform.updater.check', {timeout: 60000})
                .then(() => window.order.push('check'), () => window.order.push('check failed'));
            await window.__ipc.invoke('platform.window.toggleMaximize', {});
            window.order.push('main thread');
            return window.order;)"),
                  Json::array({"main thread"}));
        gtk_window_unmaximize(desktop->main_window()->gtk_window());
        server.release_held();
        EXPECT_EQ(testing::gtk::eval(view, "await window.pending; return window.order;"),
                  Json::array({"main thread", "check failed"}));
    }

    auto desktop = open(updater_for(server.url("/release/latest.json")));
    const Json outcome = testing::gtk::eval(desktop->main_window()->web_view(), R"(
        const events = [];
        const off = await window.__ipc.listen('platform.updater.progress', (p) => events.push(p));
        const update = await window.__ipc.invoke('platform.updater.check', {timeout: 60000});
        const installed = await window.__ipc.invoke('platform.updater.downloadAndInstall', {});
        off();
        return {update, installed, events};)");
    EXPECT_EQ(outcome["update"], Json({{"version", "0.2.0"}, {"body", "- Faster scans"}}));
    EXPECT_EQ(outcome["installed"], nullptr);
    const Json& events = outcome["events"];
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(),
              Json({{"event", "Started"}, {"data", {{"contentLength", build.size()}}}}));
    EXPECT_EQ(events.back(), Json({{"event", "Finished"}, {"data", Json::object()}}));
    std::size_t received = 0;
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i]["event"], "Progress");
        received += events[i]["data"]["chunkLength"].get<std::size_t>();
    }
    EXPECT_EQ(received, build.size());
    auto ran = platform::run_process({.program = executable.string()});
    ASSERT_TRUE(ran);
    EXPECT_EQ(ran->stdout_text(), "new\n");
}

}  // namespace
}  // namespace brindle::gtk
