#include "platform/runtime.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace brindle::platform {
namespace {

using namespace std::chrono_literals;

TEST(Runtime, BlockingTaskJoinsToItsValueAndItsOwnErrorPassesThrough) {
    PooledRuntime runtime;
    EXPECT_EQ(runtime.spawn_blocking([] { return 42; }).join("join disk info task: "), 42);
    auto own_error = runtime
                         .spawn_blocking([]() -> std::expected<int, std::string> {
                             return std::unexpected("No home directory.");
                         })
                         .join("fda task join: ");
    ASSERT_FALSE(own_error);
    EXPECT_EQ(own_error.error(), "No home directory.");
}

TEST(Runtime, ATaskThatThrowsGivesItsJoinText) {
    PooledRuntime runtime;
    struct Case {
        std::function<std::expected<int, std::string>()> work;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {[]() -> std::expected<int, std::string> { throw std::runtime_error("disk gone"); },
         "join trash task: disk gone"},
        {[]() -> std::expected<int, std::string> { throw 17; }, "join trash task: unknown failure"},
    };
    for (const Case& c : cases) {
        auto joined = runtime.spawn_blocking(c.work).join("join trash task: ");
        ASSERT_FALSE(joined);
        EXPECT_EQ(joined.error(), c.expected);
    }
}

TEST(Runtime, ABlockingTaskNoThreadCanRunFailsItsJoin) {
    PooledRuntime runtime(
        [](Task) -> std::expected<void, std::string> { return std::unexpected("no threads"); });
    auto joined = runtime.spawn_blocking([] { return 1; }).join("list_subfolders join: ");
    ASSERT_FALSE(joined);
    EXPECT_EQ(joined.error(), "list_subfolders join: task could not start: no threads");
}

// Tasks that wait on each other need threads of their own: with a fixed pool of one the second
// would never run.
TEST(Runtime, PoolsGrowSoWaitingTasksNeverStarveLaterOnes) {
    PooledRuntime runtime;
    constexpr int kWaiting = 16;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<JoinHandle<int>> waiting;
    for (int i = 0; i < kWaiting; ++i)
        waiting.push_back(runtime.spawn_blocking([released, i] {
            released.wait();
            return i;
        }));
    std::promise<int> later;
    runtime.spawn([&] { later.set_value(*runtime.spawn_blocking([] { return 99; }).join("")); });
    auto answer = later.get_future();
    ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(answer.get(), 99);
    release.set_value();
    for (int i = 0; i < kWaiting; ++i) EXPECT_EQ(waiting[i].join(""), i);
}

TEST(Runtime, AnExceptionInASpawnedTaskEndsOnlyThatTask) {
    PooledRuntime runtime;
    runtime.spawn([] { throw std::runtime_error("boom"); });
    std::promise<void> ran;
    runtime.spawn([&] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(5s), std::future_status::ready);
}

TEST(SpawnDetachedDeath, AThreadThatCannotStartEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ThreadStarter refusing = [](Task) -> std::expected<void, std::string> {
        return std::unexpected("Resource temporarily unavailable");
    };
    EXPECT_EXIT(spawn_detached([] {}, refusing), ::testing::ExitedWithCode(101),
                "^failed to spawn thread: Resource temporarily unavailable\n$");
}

TEST(SpawnDetached, RunsTheBodyOnAnotherThreadAndKeepsItsExceptionThere) {
    std::promise<std::thread::id> ran;
    spawn_detached([&] { ran.set_value(std::this_thread::get_id()); });
    auto id = ran.get_future();
    ASSERT_EQ(id.wait_for(5s), std::future_status::ready);
    EXPECT_NE(id.get(), std::this_thread::get_id());

    std::promise<void> thrown;
    spawn_detached([&] {
        thrown.set_value();
        throw std::runtime_error("ends this thread only");
    });
    EXPECT_EQ(thrown.get_future().wait_for(5s), std::future_status::ready);
}

TEST(RunOnThreadWithStack, RunsWithTheStackAskedForAndWaits) {
    std::size_t seen = 0;
    auto ran = run_on_thread_with_stack(8 * 1024 * 1024, [&] {
        pthread_attr_t attributes;
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
        pthread_attr_getstacksize(&attributes, &seen);
        pthread_attr_destroy(&attributes);
    });
    ASSERT_TRUE(ran);
    EXPECT_GE(seen, 8u * 1024 * 1024);
}

}  // namespace
}  // namespace brindle::platform
