/*
 * Tests restarting into an updated executable. current_process_image records the running
 * executable's path and its argv. restart runs a prepare callback, then tries to exec that image
 * using a WriterGuard, and on failure returns an error with the guard open again.
 */
#include "platform/updater/restart.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/process.hpp"
#include "support/temp_home.hpp"

namespace brindle::platform::updater {
namespace {

namespace fs = std::filesystem;

TEST(ProcessImage, IsTheRunningExecutableWithItsArguments) {
    const char* argv[] = {"brindle", "--flag", "two words"};
    auto image = current_process_image(3, argv);
    ASSERT_TRUE(image) << image.error();
    // The path is the resolved target of /proc/self/exe, not argv[0], which here is just
    // "brindle".
    EXPECT_EQ(image->executable, fs::read_symlink("/proc/self/exe"));
    EXPECT_EQ(image->argv, (std::vector<std::string>{"brindle", "--flag", "two words"}));
}

// A process whose executable an update replaced restarts into the new file, with the arguments
// it was started with: executing /proc/self/exe would run the old, deleted file again.
TEST(Restart, RunsTheFileNowInPlaceWithTheSameArguments) {
    testing::TempDir dir;
    const fs::path probe = dir / "brindle";
    // The probe gets the new script's path as its first argument; the expected output shows the
    // script running under the probe's own path with the probe's own arguments.
    fs::copy_file(BRINDLE_RESTART_PROBE_PATH, probe);
    const fs::path out = dir / "out";
    testing::write_text(dir / "new",
                        "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" > " + out.string() + "\n");
    fs::permissions(dir / "new", fs::perms(0755));

    auto ran = platform::run_process(
        {.program = probe.string(), .args = {(dir / "new").string(), "--flag", "two words"}});
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(ran->exit_code, 0) << ran->stderr_text();
    EXPECT_EQ(testing::read_text(out),
              probe.string() + "|" + (dir / "new").string() + "|--flag|two words|");
}

TEST(Restart, AFailedExecReturnsWithTheGuardOpenAgain) {
    WriterGuard guard;
    bool prepared = false;
    auto restarted = restart(
        {.executable = "/nonexistent/brindle", .argv = {"brindle"}}, [&] { prepared = true; },
        guard);
    ASSERT_FALSE(restarted);
    // The message is "restart: " followed by the system's text for the exec failure.
    EXPECT_EQ(restarted.error(), "restart: No such file or directory");
    // The prepare callback runs before the exec is tried, even when the exec then fails.
    EXPECT_TRUE(prepared);
    EXPECT_FALSE(guard.closed());
    WriteHold hold(guard);  // writes start again
}

}  // namespace
}  // namespace brindle::platform::updater
