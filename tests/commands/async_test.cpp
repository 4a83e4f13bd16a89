/*
 * Tests that commands started with spawn_command answer through their own reply callback, from a
 * thread other than the test's. Caller turns a reply into a future holding the result and the id
 * of the thread that sent it. listing builds an AsyncBody that reads a path argument and then runs
 * a list function on the pool through on_pool and reply_of. One test holds a command back so that
 * a later one answers first. The other traces argument errors, throws and returned errors to their
 * exact reply text.
 */
#include "commands/async.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "commands/args.hpp"
#include "commands/reply.hpp"
#include "support/fake_desktop.hpp"

namespace brindle::commands {
namespace {

using namespace std::chrono_literals;

// A reply that fulfils a promise, with the thread it came from.
struct Caller {
    // Each Caller takes one reply, because a second set_value on the same promise throws
    // std::future_error.
    std::promise<std::pair<platform::CommandResult, std::thread::id>> promise;
    std::future<std::pair<platform::CommandResult, std::thread::id>> future = promise.get_future();

    platform::CommandReply reply() {
        // Captures this, so the Caller must outlive the reply; each test waits on the future
        // before the Caller leaves scope.
        return [this](platform::CommandResult result) {
            promise.set_value({std::move(result), std::this_thread::get_id()});
        };
    }
};

// A listing-like command: reads `path`, then lists on the pool with `list`.
template <class List>
AsyncBody listing(List list) {
    return [list](const platform::AppHandle& app, std::string_view args_json) mutable {
        auto args = read_path_args("list_subfolders", args_json);
        if (!args) return platform::CommandResult(std::unexpect, args.error());
        // The path is captured by value, so the pool work holds its own copy after the body
        // returns. Thrown exceptions get the join prefix, while an error the work returns passes
        // through unchanged.
        return reply_of(on_pool(app, "list_subfolders join: ", [list, path = args->path]() mutable {
            return list(path);
        }));
    };
}

TEST(AsyncCommands, BackToBackCommandsEachAnswerTheirOwnCaller) {
    testing::FakeApp app(std::make_shared<platform::PooledRuntime>());
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    Caller slow;
    Caller fast;
    spawn_command(
        app.handle, R"({"path":"/slow"})", slow.reply(),
        listing([released](const std::string& path) -> std::expected<std::string, std::string> {
            // Blocks this pool thread until the test releases it, so the fast command must answer
            // first.
            released.wait();
            return "slow " + path;
        }));
    spawn_command(app.handle, R"({"path":"/fast"})", fast.reply(),
                  listing([](const std::string& path) { return "fast " + path; }));

    auto [fast_reply, fast_thread] = fast.future.get();
    EXPECT_EQ(fast_reply, "\"fast /fast\"");
    EXPECT_NE(fast_thread, std::this_thread::get_id());
    // A zero wait checks, without blocking, that the slow command has not answered yet.
    EXPECT_EQ(slow.future.wait_for(0s), std::future_status::timeout);
    // Without this release, slow.future.get() would wait forever.
    release.set_value();
    EXPECT_EQ(slow.future.get().first, "\"slow /slow\"");
}

TEST(AsyncCommands, ArgumentErrorsAndFailuresArriveFromTheTask) {
    testing::FakeApp app(std::make_shared<platform::PooledRuntime>());
    struct Case {
        const char* args;
        AsyncBody body;
        std::string expected;
    };
    Case cases[] = {
        {"{}", listing([](const std::string&) { return 1; }),
         "command list_subfolders: argument path: missing required value"},
        {R"({"path":"/p"})",
         listing([](const std::string&) -> int { throw std::runtime_error("disk gone"); }),
         "list_subfolders join: disk gone"},
        {R"({"path":"/p"})", listing([](const std::string&) -> int { throw 17; }),
         "list_subfolders join: unknown failure"},
        // The work's own error passes through without the join text.
        {R"({"path":"/p"})", listing([](const std::string&) -> std::expected<int, std::string> {
             return std::unexpected("read_dir: Permission denied");
         }),
         "read_dir: Permission denied"},
        // A throw outside the blocking work still answers the caller.
        {"{}",
         [](const platform::AppHandle&, std::string_view) -> platform::CommandResult {
             // This throw happens in the body itself, outside on_pool, and still reaches the
             // caller as "task panicked: worker step".
             throw std::logic_error("worker step");
         },
         "task panicked: worker step"},
    };
    for (Case& c : cases) {
        Caller caller;
        spawn_command(app.handle, c.args, caller.reply(), std::move(c.body));
        auto [reply, thread] = caller.future.get();
        ASSERT_FALSE(reply) << c.expected;
        EXPECT_EQ(reply.error(), c.expected);
        // Even argument errors come from another thread, so spawn_command does not answer on the
        // calling thread.
        EXPECT_NE(thread, std::this_thread::get_id());
    }
}

}  // namespace
}  // namespace brindle::commands
