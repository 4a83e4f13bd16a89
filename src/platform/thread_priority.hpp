#pragma once

#include <expected>
#include <string>

namespace brindle::platform {

// The two classes background work runs at.
enum class ThreadClass {
    Background,  // nice 19, idle I/O class
    Utility,     // nice 10, best-effort I/O at its lowest level
};

// Moves the calling thread (only it) to `cls`: its nice value and its I/O priority. Both are
// tried; the first failure is the error, with the system's text. An unprivileged thread cannot
// lower its nice value again, so code that needs both classes runs each on a fresh thread.
std::expected<void, std::string> set_thread_class(ThreadClass cls);

// The calling thread's nice value and raw I/O priority (class << 13 | level), as the kernel
// holds them; none of either when it cannot be read.
struct ThreadPriority {
    int nice = 0;
    int io_class = 0;
    int io_level = 0;
};
std::expected<ThreadPriority, std::string> current_thread_priority();

}  // namespace brindle::platform
