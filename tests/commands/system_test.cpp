#include "commands/system.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/launcher.hpp"
#include "support/command_call.hpp"
#include "support/fake_desktop.hpp"
#include "support/fake_tools.hpp"
#include "support/temp_home.hpp"

namespace brindle::commands {
namespace {

using testing::ScopedEnv;

// No session bus, so every opening goes to the stand-in opener.
class SystemCommands : public ::testing::Test {
  protected:
    platform::CommandResult call(const std::string& name, const std::string& args = "{}") {
        return testing::call_command(app_.handle, name, args);
    }

    ScopedEnv session_{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
    ScopedEnv runtime_{"XDG_RUNTIME_DIR", std::nullopt};
    testing::FakeApp app_;
    const std::string program_{platform::kOpenerProgram};
};

TEST_F(SystemCommands, RevealAnswersNullOrTheOpenersTexts) {
    const std::string args = R"({"path":"/no/such/folder/item"})";
    struct Case {
        const char* body;
        std::optional<std::string> error;
    };
    const std::vector<Case> cases = {
        {"exit 0\n", std::nullopt},
        {"exit 1\n", "open -R returned non-zero exit code."},
        {"kill -TERM $$\n", "open -R returned non-zero exit code."},
    };
    for (const Case& c : cases) {
        testing::FakeTools tools;
        tools.add(program_, c.body);
        auto reply = call("preview_in_finder", args);
        if (!c.error) {
            EXPECT_EQ(reply.value_or(reply.error()), "null") << c.body;
        } else {
            ASSERT_FALSE(reply) << c.body;
            EXPECT_EQ(reply.error(), *c.error);
        }
    }
    const testing::TempDir no_tools;
    ScopedEnv path("PATH", no_tools.path().string());
    auto missing = call("preview_in_finder", args);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "open -R failed: No such file or directory");
}

TEST_F(SystemCommands, RevealRefusesARelativePathAndReadsItsArgument) {
    testing::FakeTools tools;
    tools.add(program_);
    auto relative = call("preview_in_finder", R"({"path":"Downloads/x"})");
    ASSERT_FALSE(relative);
    EXPECT_EQ(relative.error(), "open -R failed: not an absolute path");
    auto missing = call("preview_in_finder");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "command preview_in_finder: argument path: missing required value");
    EXPECT_FALSE(tools.ran(program_));
}

TEST_F(SystemCommands, TheSettingsPaneGoesThroughTheOpenerWithItsAddress) {
    testing::FakeTools tools;
    tools.add(program_, 2);
    auto refused = call("open_privacy_settings");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "open System Settings returned non-zero exit code.");
    EXPECT_EQ(tools.args(program_),
              (std::vector<std::string>{"open", std::string(kFullDiskAccessPane)}));
    EXPECT_TRUE(kFullDiskAccessPane.ends_with("Privacy_AllFiles"));

    testing::FakeTools opens;
    opens.add(program_);
    EXPECT_EQ(call("open_privacy_settings").value_or("error"), "null");

    const testing::TempDir no_tools;
    ScopedEnv path("PATH", no_tools.path().string());
    auto missing = call("open_privacy_settings");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "open System Settings failed: No such file or directory");
}

}  // namespace
}  // namespace brindle::commands
