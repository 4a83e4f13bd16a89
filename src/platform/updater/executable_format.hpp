#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

// Whether a file is an executable this machine runs as it runs the program itself, told from its
// ELF headers, before an update puts it in the program's place.
namespace brindle::platform::updater {

// How much of a file's start `read_executable_format` looks at: the ELF header and the program
// headers, which link editors put right after it.
inline constexpr std::size_t kExecutableHeadBytes = 64 * 1024;

// What an ELF file's headers say of how it runs: its class (32- or 64-bit), data encoding, machine
// and object type, how many program headers it has (the segments the system loads) and whether
// one names a program interpreter (the dynamic loader).
struct ExecutableFormat {
    std::uint8_t elf_class = 0;
    std::uint8_t data = 0;
    std::uint16_t machine = 0;
    std::uint16_t type = 0;
    std::uint16_t program_headers = 0;
    bool interpreter = false;
};

// Reads the format from `head`, the first bytes of a file (up to `kExecutableHeadBytes`). Fails
// with "the file is not an ELF file" or what of its headers cannot be read.
std::expected<ExecutableFormat, std::string> read_executable_format(std::string_view head);

// The running executable's format, read once from /proc/self/exe. Fails with "the running
// executable: " and the cause.
std::expected<ExecutableFormat, std::string> running_executable_format();

// Whether the file whose first bytes are `head` (up to `kExecutableHeadBytes`) runs where a
// program of format `here` does: an ELF file of the same class, data encoding and machine, and a
// program with segments to load (an executable, or a position-independent one naming an
// interpreter), not a library or an object file. Told in the order the system would refuse it.
// Fails with "the file is " and what differs ("built for aarch64, not x86_64"), or the read's text.
std::expected<void, std::string> check_runs_here(std::string_view head,
                                                 const ExecutableFormat& here);

}  // namespace brindle::platform::updater
