#include "platform/writer_guard.hpp"

#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace brindle::platform {
namespace {

// How many holds this thread has on each guard; one thread rarely touches more than the one
// process-wide guard, so a tiny list serves.
struct ThreadHolds {
    const WriterGuard* guard = nullptr;
    std::size_t depth = 0;
};
thread_local ThreadHolds this_thread_holds;

}  // namespace

void WriterGuard::acquire() {
    std::unique_lock lock(mutex_);
    const bool nested = this_thread_holds.guard == this && this_thread_holds.depth > 0;
    if (!nested) changed_.wait(lock, [&] { return !closed_; });
    ++active_;
    if (this_thread_holds.guard != this) this_thread_holds = {this, 0};
    ++this_thread_holds.depth;
}

void WriterGuard::release() {
    {
        std::lock_guard lock(mutex_);
        --active_;
        if (this_thread_holds.guard == this && this_thread_holds.depth > 0)
            --this_thread_holds.depth;
    }
    changed_.notify_all();
}

void WriterGuard::close() {
    std::unique_lock lock(mutex_);
    closed_ = true;
    const std::size_t own = this_thread_holds.guard == this ? this_thread_holds.depth : 0;
    changed_.wait(lock, [&] { return active_ == own; });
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
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::_exit(code);
}

}  // namespace brindle::platform
