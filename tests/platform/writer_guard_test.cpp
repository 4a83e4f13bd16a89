#include "platform/writer_guard.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/atomic_file.hpp"
#include "support/temp_home.hpp"

namespace brindle::platform {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

class WriterGuardDeath : public ::testing::Test {
  protected:
    // Fork without re-running the test, so the child writes into the parent's folder.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

// Quit while a file is half written: the process ends only once the write has committed, and
// a write asked for after Quit began never starts. Runs in a child, since it ends the process.
TEST_F(WriterGuardDeath, QuitWaitsForTheWriteInProgressAndNoWriteStartsAfterIt) {
    TempDir dir;
    const auto written = dir / "scan-results.json";
    const auto late = dir / "late.json";
    const std::string body(1 << 20, 'x');
    EXPECT_EXIT(
        {
            std::atomic<bool> halfway{false};
            std::thread writer([&] {
                auto file = AtomicFile::create(written);
                if (!file) std::abort();
                (void)file->write(body.substr(0, body.size() / 2));
                halfway = true;
                std::this_thread::sleep_for(200ms);
                (void)file->write(body.substr(body.size() / 2));
                (void)file->commit();
            });
            writer.detach();
            while (!halfway) std::this_thread::sleep_for(1ms);
            std::thread late_writer([&] {
                while (!writer_guard().closed()) std::this_thread::sleep_for(1ms);
                (void)write_file_atomic(late, "{}");
            });
            late_writer.detach();
            end_process(7);
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_EQ(testing::read_text(written), body);
    EXPECT_FALSE(std::filesystem::exists(late));
    // No temporary file was left behind.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST(WriterGuard, NestedHoldsOnOneThreadDoNotWaitAndCloseWaitsForTheLastRelease) {
    WriterGuard guard;
    std::atomic<bool> closed{false};
    std::thread holder;
    {
        WriteHold outer(guard);
        std::thread closer([&] {
            guard.close();
            closed = true;
        });
        while (!guard.closed()) std::this_thread::sleep_for(1ms);
        // The thread that already writes may take the guard again after close began.
        WriteHold inner(guard);
        std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(closed);
        inner.release();
        std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(closed);
        outer.release();
        closer.join();
    }
    EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace brindle::platform
