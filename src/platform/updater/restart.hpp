#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/writer_guard.hpp"

namespace brindle::platform::updater {

// What this process was started as: the executable's path and the argument vector.
struct ProcessImage {
    std::filesystem::path executable;
    std::vector<std::string> argv;
};

// This process as started: the file /proc/self/exe names now, and `argv` (main's). Call it at
// start-up, before an update may replace the file: afterwards /proc/self/exe names the old,
// deleted file, and executing it would run the old version again.
std::expected<ProcessImage, std::string> current_process_image(int argc, const char* const* argv);

// Replaces this process with a new run of `image`, in the same environment: closes `guard` (so
// no stored file is being written), runs `before_exec` (to let go of what the new process must
// take over, such as a bus name), flushes the standard streams and executes the file. Returns
// only when the exec fails: the guard is open again and the error is "restart: " and the cause.
std::expected<void, std::string> restart(const ProcessImage& image,
                                         const std::function<void()>& before_exec = {},
                                         WriterGuard& guard = writer_guard());

}  // namespace brindle::platform::updater
