#pragma once

#include <mutex>
#include <thread>
#include <vector>

#include "platform/runtime.hpp"

namespace brindle::testing {

// Starts the threads that the code under test would detach, and joins every one of them when it
// goes (threads they started through it too), so that no thread outlives the test that started
// it: one left over would read the next test's home. Declare it after the fixture's home, so
// that it goes first.
class JoinedThreads {
  public:
    JoinedThreads() = default;
    JoinedThreads(const JoinedThreads&) = delete;
    JoinedThreads& operator=(const JoinedThreads&) = delete;
    ~JoinedThreads() { join(); }

    // A starter for `DrainOptions::start_thread` and the like; valid while this object lives.
    platform::ThreadStarter starter();

    // Waits for every thread started so far, and for those they start meanwhile.
    void join();

  private:
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

}  // namespace brindle::testing
