#pragma once

// What every fuzz target shares: a check that reports a broken promise as a finding, and a
// private home folder for the readers that look in the application data directory.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace brindle::fuzz {

// Ends the run (a finding) when `promise` does not hold.
inline void require(bool promise, std::string_view what) {
    if (promise) return;
    std::fprintf(stderr, "broken promise: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

// Points HOME at a fresh folder (in memory when /dev/shm is there, so writes cost little) and
// returns it. Call once, from LLVMFuzzerInitialize.
inline std::filesystem::path private_home() {
    std::string pattern = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/brindle-fuzz-XXXXXX"
                                                                    : "/tmp/brindle-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    ::setenv("HOME", pattern.c_str(), 1);
    static std::filesystem::path made;
    made = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(made, ignored);
    });
    return made;
}

// Replaces the file at `path` with `bytes`, without a stdio buffer: inputs are small and written
// on every run.
inline void put_file(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    require(fd >= 0, "open the input file");
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        require(n > 0, "write the input file");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    require(::close(fd) == 0, "close the input file");
}

// The input as text.
inline std::string_view input(const unsigned char* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace brindle::fuzz
