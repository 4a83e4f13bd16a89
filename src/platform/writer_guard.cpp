#include "platform/writer_guard.hpp"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <vector>

#include "platform/process.hpp"

namespace brindle::platform {
namespace {

// How many holds this thread has on each guard it holds; a thread rarely holds more than the
// one process-wide guard, so a short list serves.
struct ThreadHold {
    const WriterGuard* guard;
    std::size_t depth;
};
thread_local std::vector<ThreadHold> this_thread_holds;

std::size_t& depth_on(const WriterGuard* guard) {
    for (ThreadHold& hold : this_thread_holds)
        if (hold.guard == guard) return hold.depth;
    return this_thread_holds.emplace_back(ThreadHold{guard, 0}).depth;
}

}  // namespace

void WriterGuard::acquire() {
    std::size_t& depth = depth_on(this);
    std::unique_lock lock(mutex_);
    if (depth == 0) changed_.wait(lock, [&] { return !closed_; });
    ++active_;
    ++depth;
}

void WriterGuard::release() {
    std::size_t& depth = depth_on(this);
    {
        std::lock_guard lock(mutex_);
        --active_;
        if (depth > 0) --depth;
    }
    changed_.notify_all();
}

void WriterGuard::close() {
    const std::size_t own = depth_on(this);
    std::unique_lock lock(mutex_);
    closed_ = true;
    changed_.wait(lock, [&] { return active_ == own; });
}

void WriterGuard::reopen() {
    {
        std::lock_guard lock(mutex_);
        closed_ = false;
    }
    changed_.notify_all();
}

bool WriterGuard::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

WriterGuard& writer_guard() {
    // Never destroyed: threads may still hold or wait on it while the process ends.
    static auto* guard = new WriterGuard;
    return *guard;
}

WriteHold::WriteHold(WriterGuard& guard) : guard_(&guard) { guard_->acquire(); }

WriteHold::WriteHold(WriteHold&& other) noexcept : guard_(other.guard_) { other.guard_ = nullptr; }

WriteHold::~WriteHold() { release(); }

void WriteHold::release() {
    if (guard_ == nullptr) return;
    guard_->release();
    guard_ = nullptr;
}

void end_process(int code, WriterGuard& guard) {
    guard.close();
    // The tools it started are its own: none is left running on its own once it has gone.
    child_groups().end(kChildGroupGrace);
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::_exit(code);
}

}  // namespace brindle::platform
