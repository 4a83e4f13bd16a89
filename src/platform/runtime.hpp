#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace brindle::platform {

// A unit of work handed to a runtime or a thread.
using Task = std::move_only_function<void()>;

// Starts `body` on a new thread of its own, detached; the error is the system's text when the
// thread cannot start. Tests inject one that fails.
using ThreadStarter = std::function<std::expected<void, std::string>(Task body)>;

// The starter `spawn_detached` uses: a plain detached std::thread.
std::expected<void, std::string> start_detached_thread(Task body);

// Starts `body` on a plain, unnamed, detached thread. When the thread cannot start it prints
// "failed to spawn thread: " and the system's text on standard error and ends the process with
// status 101 (through `end_process`, so no stored file is cut). An exception that escapes `body`
// is printed as its `describe_panic` line and ends only that thread.
void spawn_detached(Task body, const ThreadStarter& starter = start_detached_thread);

// Runs `body` on a new thread with a stack of `stack_bytes` and waits for it to end. The error
// is the system's text when the thread cannot start; `body` must not throw.
std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes, Task body);

// The description of a failed task: "task panicked: " and the exception's text, or "task
// panicked" for an exception that carries none, or "task could not start: " and the cause.
std::string describe_panic(const std::exception_ptr& error);

// What an exception says: its `what()`, or "unknown failure" for one that is no std::exception.
std::string exception_text(const std::exception_ptr& error);

// The outcome of a task on the blocking pool, shared between the pool and the one who waits.
template <typename T>
class JoinState {
  public:
    void finish(std::expected<T, std::string> outcome) {
        {
            std::lock_guard lock(mutex_);
            outcome_.emplace(std::move(outcome));
        }
        done_.notify_all();
    }

    std::expected<T, std::string> wait() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return outcome_.has_value(); });
        return std::move(*outcome_);
    }

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    std::optional<std::expected<T, std::string>> outcome_;
};

template <typename T>
struct IsTextExpected : std::false_type {};
template <typename T>
struct IsTextExpected<std::expected<T, std::string>> : std::true_type {};

// A blocking task's handle. `join` waits for it; a task that threw gives the caller's join text
// ("join trash task: ") followed by the exception's text (`exception_text`), one that could not
// run the join text and "task could not start: " with the cause. A task whose
// own value is a `std::expected<X, std::string>` joins to that value flattened, its own error
// passing through unchanged.
template <typename T>
class JoinHandle {
  public:
    explicit JoinHandle(std::shared_ptr<JoinState<T>> state) : state_(std::move(state)) {}

    auto join(std::string_view join_text) {
        auto outcome = state_->wait();
        if constexpr (IsTextExpected<T>::value) {
            if (!outcome) return T(std::unexpect, std::string(join_text) + outcome.error());
            return std::move(*outcome);
        } else {
            if (!outcome)
                return std::expected<T, std::string>(std::unexpect,
                                                     std::string(join_text) + outcome.error());
            return outcome;
        }
    }

  private:
    std::shared_ptr<JoinState<T>> state_;
};

// The asynchronous runtime the commands run on: `spawn` runs a task on the asynchronous worker,
// `spawn_blocking` on the pool of blocking threads. Both are safe from any thread, and no
// exception ever leaves a task: one thrown from `spawn` is printed as "task panicked: " and its
// text, one thrown from `spawn_blocking` becomes the join's error.
class Runtime {
  public:
    virtual ~Runtime() = default;

    // Runs `task` on the asynchronous worker; nobody waits for it.
    virtual void spawn(Task task) = 0;

    // Runs `work` on the blocking pool; `join` on the result waits for its value.
    template <typename Work>
    auto spawn_blocking(Work work) {
        using T = std::invoke_result_t<Work&>;
        static_assert(!std::is_void_v<T>, "a blocking task returns a value");
        auto state = std::make_shared<JoinState<T>>();
        run_blocking(
            [state, work = std::move(work)]() mutable {
                try {
                    state->finish(work());
                } catch (...) {
                    state->finish(std::unexpected(exception_text(std::current_exception())));
                }
            },
            [state](std::string cause) {
                state->finish(std::unexpected("task could not start: " + cause));
            });
        return JoinHandle<T>(std::move(state));
    }

  protected:
    // Runs `body` on a blocking thread, or calls `refuse` with the cause when no thread can run
    // it. `body` catches its own exceptions.
    virtual void run_blocking(Task body, std::move_only_function<void(std::string)> refuse) = 0;
};

// The runtime of the application: two growable thread pools, one for the asynchronous worker and
// one for blocking work. A task that finds no idle thread gets a new one, so a task waiting on a
// join never starves a later command; threads idle for a while end. When a pool cannot grow, the
// task waits for a busy thread; a blocking task that no thread can ever run fails its join.
class PooledRuntime final : public Runtime {
  public:
    explicit PooledRuntime(ThreadStarter starter = start_detached_thread);
    ~PooledRuntime() override;
    PooledRuntime(const PooledRuntime&) = delete;
    PooledRuntime& operator=(const PooledRuntime&) = delete;

    void spawn(Task task) override;

  protected:
    void run_blocking(Task body, std::move_only_function<void(std::string)> refuse) override;

  private:
    class Pool;
    std::shared_ptr<Pool> worker_;
    std::shared_ptr<Pool> blocking_;
};

}  // namespace brindle::platform
