#include "platform/thread_priority.hpp"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brindle::platform {

namespace {

// The kernel's I/O priority encoding (linux/ioprio.h), which glibc does not wrap.
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioClassShift = 13;
constexpr int kIoprioClassBestEffort = 2;
constexpr int kIoprioClassIdle = 3;
constexpr int kIoprioLowestBestEffortLevel = 7;

std::string errno_text() { return std::strerror(errno); }

}  // namespace

std::expected<void, std::string> set_thread_class(ThreadClass cls) {
    const pid_t tid = gettid();
    const int nice = cls == ThreadClass::Background ? 19 : 10;
    const int ioprio =
        cls == ThreadClass::Background
            ? kIoprioClassIdle << kIoprioClassShift
            : (kIoprioClassBestEffort << kIoprioClassShift) | kIoprioLowestBestEffortLevel;
    std::string error;
    // With a thread id, PRIO_PROCESS names that one thread on Linux.
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) != 0)
        error = "setpriority: " + errno_text();
    if (syscall(SYS_ioprio_set, kIoprioWhoProcess, tid, ioprio) != 0 && error.empty())
        error = "ioprio_set: " + errno_text();
    if (!error.empty()) return std::unexpected(error);
    return {};
}

std::expected<ThreadPriority, std::string> current_thread_priority() {
    const pid_t tid = gettid();
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (nice == -1 && errno != 0) return std::unexpected("getpriority: " + errno_text());
    const long ioprio = syscall(SYS_ioprio_get, kIoprioWhoProcess, tid);
    if (ioprio < 0) return std::unexpected("ioprio_get: " + errno_text());
    ThreadPriority priority;
    priority.nice = nice;
    priority.io_class = static_cast<int>(ioprio >> kIoprioClassShift);
    priority.io_level = static_cast<int>(ioprio & ((1 << kIoprioClassShift) - 1));
    return priority;
}

}  // namespace brindle::platform
