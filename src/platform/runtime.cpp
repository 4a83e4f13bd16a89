#include "platform/runtime.hpp"

#include <pthread.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <iostream>
#include <system_error>
#include <thread>

#include "platform/file_stat.hpp"
#include "platform/writer_guard.hpp"

namespace brindle::platform {
namespace {

// How long a pool thread waits for more work before it ends.
constexpr auto kIdleKeepAlive = std::chrono::seconds(10);

[[noreturn]] void fail_to_spawn(const std::string& cause) {
    std::cerr << "failed to spawn thread: " << cause << '\n';
    end_process(101);
}

// No exception ever leaves a thread: one that escapes a task is one line on standard error.
void run_guarded(Task& body) noexcept {
    try {
        body();
    } catch (...) {
        try {
            std::cerr << describe_panic(std::current_exception()) << '\n';
        } catch (...) {
        }
    }
}

}  // namespace

std::expected<void, std::string> start_detached_thread(Task body) {
    try {
        std::thread(std::move(body)).detach();
        return {};
    } catch (const std::system_error& error) {
        return std::unexpected(error.code().message());
    }
}

void spawn_detached(Task body, const ThreadStarter& starter) {
    auto started = starter([body = std::move(body)]() mutable { run_guarded(body); });
    if (!started) fail_to_spawn(started.error());
}

std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes, Task body) {
    pthread_attr_t attributes;
    if (int error = ::pthread_attr_init(&attributes); error != 0)
        return std::unexpected(error_text(error));
    int error = ::pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread{};
    if (error == 0) {
        error = ::pthread_create(
            &thread, &attributes,
            [](void* argument) -> void* {
                (*static_cast<Task*>(argument))();
                return nullptr;
            },
            &body);
    }
    ::pthread_attr_destroy(&attributes);
    if (error != 0) return std::unexpected(error_text(error));
    ::pthread_join(thread, nullptr);
    return {};
}

std::string describe_panic(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return std::string("task panicked: ") + thrown.what();
    } catch (...) {
        return "task panicked";
    }
}

std::string exception_text(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return thrown.what();
    } catch (...) {
        return "unknown failure";
    }
}

// A pool that grows by one thread whenever a task finds no idle one. Threads hold the pool, so
// it outlives the runtime that made it while they finish their work.
class PooledRuntime::Pool : public std::enable_shared_from_this<Pool> {
  public:
    explicit Pool(ThreadStarter starter) : starter_(std::move(starter)) {}

    // Queues `task`. Returns the cause when no thread exists and none can start; the task is
    // then not queued.
    std::expected<void, std::string> submit(Task task) {
        std::unique_lock lock(mutex_);
        queue_.push_back(std::move(task));
        if (queue_.size() <= idle_) {
            lock.unlock();
            wake_.notify_one();
            return {};
        }
        ++threads_;
        lock.unlock();
        auto started = starter_([pool = shared_from_this()] { pool->serve(); });
        if (started) return {};
        lock.lock();
        --threads_;
        if (threads_ > 0) return {};  // a busy thread will reach it
        queue_.pop_back();
        return std::unexpected(started.error());
    }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
    }

  private:
    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            const bool woken =
                wake_.wait_for(lock, kIdleKeepAlive, [&] { return !queue_.empty() || stopping_; });
            --idle_;
            if (!woken || queue_.empty()) break;
            Task task = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            run_guarded(task);
            task = nullptr;
            lock.lock();
        }
        --threads_;
    }

    ThreadStarter starter_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> queue_;
    std::size_t idle_ = 0;
    std::size_t threads_ = 0;
    bool stopping_ = false;
};

PooledRuntime::PooledRuntime(ThreadStarter starter)
    : worker_(std::make_shared<Pool>(starter)), blocking_(std::make_shared<Pool>(starter)) {}

PooledRuntime::~PooledRuntime() {
    worker_->stop();
    blocking_->stop();
}

void PooledRuntime::spawn(Task task) {
    Task body = [task = std::move(task)]() mutable { run_guarded(task); };
    if (auto queued = worker_->submit(std::move(body)); !queued) fail_to_spawn(queued.error());
}

void PooledRuntime::run_blocking(Task body, std::move_only_function<void(std::string)> refuse) {
    if (auto queued = blocking_->submit(std::move(body)); !queued) refuse(queued.error());
}

}  // namespace brindle::platform
