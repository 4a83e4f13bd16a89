#include "commands/maintenance.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "activity_log/activity_log.hpp"
#include "auto_scan/coordinator.hpp"
#include "scan_cache/state.hpp"
#include "support/command_call.hpp"
#include "support/fake_desktop.hpp"
#include "support/fake_shell.hpp"
#include "support/temp_home.hpp"

namespace brindle::commands {
namespace {

namespace fs = std::filesystem;
using testing::FakeShell;
using testing::ScopedEnv;

// A home with npm's cache, the one store the tests run the tool of.
class Maintenance : public ::testing::Test {
  protected:
    Maintenance() { testing::write_file(root_ / "_cacache/index", 10); }

    platform::CommandResult run(const std::string& command_id, const fs::path& store_path) {
        return testing::call_command(app_.handle, "run_maintenance_command",
                                     R"({"storeKind":"npm","commandId":")" + command_id +
                                         R"(","storePath":")" + store_path.string() + R"("})");
    }
    fs::path log() const { return home_ / ".kelvane/delete_log.jsonl"; }
    std::size_t inventories() const {
        return app_.desktop->events.named("store_inventory_updated").size();
    }

    testing::TempHome home_;
    fs::path root_ = home_ / ".npm";
    std::shared_ptr<scan_cache::AppScanState> state_ = std::make_shared<scan_cache::AppScanState>();
    testing::FakeApp app_{std::make_shared<testing::InlineRuntime>(),
                          {state_, std::make_shared<auto_scan::AutoScanCoordinator>()}};
};

TEST_F(Maintenance, AFailingToolIsAnsweredAsItIsAndChangesNothing) {
    FakeShell shell("echo 'npm ERR! busy' >&2; exit 1\n");
    ScopedEnv env("SHELL", shell.path().string());
    auto reply = run("cache_clean", root_);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_TRUE(reply->starts_with(R"({"commandId":"cache_clean",)")) << *reply;
    EXPECT_NE(reply->find(R"("exitCode":1,)"), std::string::npos) << *reply;
    EXPECT_NE(reply->find(R"("stderr":"npm ERR! busy\n")"), std::string::npos) << *reply;
    EXPECT_FALSE(fs::exists(log()));
    EXPECT_TRUE(app_.desktop->events.events().empty());
}

TEST_F(Maintenance, ASucceedingToolRefreshesTheStoreThenLogsOneLine) {
    // The shell never waits on a terminal: its standard input is the null device.
    FakeShell shell("test \"$(readlink /proc/self/fd/0)\" = /dev/null || exit 9\nexit 0\n");
    ScopedEnv env("SHELL", shell.path().string());
    auto reply = run("cache_clean", root_);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_NE(reply->find(R"("exitCode":0,)"), std::string::npos) << *reply;
    EXPECT_EQ(shell.args(), (std::vector<std::string>{"-ilc", "'npm' 'cache' 'clean' '--force'"}));

    const auto refreshed = app_.desktop->events.named("store_inventory_updated");
    ASSERT_EQ(refreshed.size(), 1u);
    EXPECT_NE(refreshed[0].payload.find(R"("path":")" + root_.string() + "\""), std::string::npos)
        << refreshed[0].payload;
    const std::string line = testing::read_text(log());
    EXPECT_TRUE(line.starts_with(
        R"({"bytes_freed":0,"mode":"maintenance","paths":["npm cache_clean"],"timestamp":)"))
        << line;
    EXPECT_TRUE(line.ends_with("}\n")) << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
}

// The tool ran: a log that cannot take its line is told beside the result, never in its place.
TEST_F(Maintenance, ALogThatCannotBeWrittenIsToldBesideTheResult) {
    FakeShell shell;
    ScopedEnv env("SHELL", shell.path().string());
    testing::write_text(home_ / ".kelvane", "in the way");
    ::testing::internal::CaptureStderr();
    auto reply = run("cache_clean", root_);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_NE(reply->find(R"("exitCode":0,)"), std::string::npos) << *reply;
    EXPECT_EQ(err, "run_maintenance_command follow-up: create log dir: Not a directory\n");
    const auto entries = activity_log::get_activity_logs(1);
    ASSERT_TRUE(entries && entries->size() == 1u);
    EXPECT_EQ(entries->front().event, "follow_up_failed");
    EXPECT_EQ(entries->front().trigger, "run_maintenance_command");
    EXPECT_EQ(entries->front().reason, "create log dir: Not a directory");
    EXPECT_TRUE(shell.ran());
    EXPECT_EQ(inventories(), 1u);
}

TEST_F(Maintenance, AnUnknownCommandOrFolderRunsAndWritesNothing) {
    FakeShell shell;
    ScopedEnv env("SHELL", shell.path().string());
    auto unknown = run("store_prune", root_);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "Unknown maintenance command: store_prune");
    auto elsewhere = run("cache_clean", home_ / "elsewhere");
    ASSERT_FALSE(elsewhere);
    EXPECT_TRUE(elsewhere.error().starts_with("run maintenance command: ")) << elsewhere.error();
    EXPECT_FALSE(shell.ran());
    EXPECT_FALSE(fs::exists(log()));
    EXPECT_EQ(inventories(), 0u);
}

TEST_F(Maintenance, NeedsTheSharedResults) {
    testing::FakeApp bare;
    auto reply =
        testing::call_command(bare.handle, "run_maintenance_command",
                              R"({"storeKind":"npm","commandId":"cache_clean","storePath":"/x"})");
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "command run_maintenance_command: state scanState: not managed");
}

}  // namespace
}  // namespace brindle::commands
