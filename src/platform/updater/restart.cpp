/*
 * Records how this process was started and later replaces it, through execv, with a new run of the
 * same executable and arguments. current_process_image resolves /proc/self/exe into a
 * ProcessImage. restart turns that image's argv into a null-terminated char* array, closes the
 * writer guard, runs the caller's hook, flushes output and execs; it reopens the guard only if
 * execv returns.
 */
#include "platform/updater/restart.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <system_error>

#include "platform/file_stat.hpp"

namespace brindle::platform::updater {

std::expected<ProcessImage, std::string> current_process_image(int argc, const char* const* argv) {
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::unexpected("the running executable: " + error.message());
    ProcessImage image{.executable = std::move(executable), .argv = {}};
    for (int i = 0; i < argc; ++i) image.argv.emplace_back(argv[i]);
    // With argc zero, the executable's path becomes argv[0], so execv is always given at least one
    // argument.
    if (image.argv.empty()) image.argv.push_back(image.executable.string());
    return image;
}

std::expected<void, std::string> restart(const ProcessImage& image,
                                         const std::function<void()>& before_exec,
                                         WriterGuard& guard) {
    for (const std::string& argument : image.argv) {
        // c_str() would cut an argument at its first NUL and so change it; such an argument is
        // refused with EINVAL before the guard is closed.
        if (argument.find('\0') != std::string::npos)
            return std::unexpected("restart: " + error_text(EINVAL));
    }
    std::vector<char*> argv;
    argv.reserve(image.argv.size() + 1);
    for (const std::string& argument : image.argv)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    guard.close();
    if (before_exec) before_exec();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::execv(image.executable.c_str(), argv.data());
    // Saved at once, because the calls that follow may change errno.
    const int cause = errno;
    guard.reopen();
    return std::unexpected("restart: " + error_text(cause));
}

}  // namespace brindle::platform::updater
