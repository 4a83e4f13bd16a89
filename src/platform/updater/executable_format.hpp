#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

// Whether a file is a program that can start on this machine, as far as its ELF headers tell,
// before an update puts it in the program's place.
namespace brindle::platform::updater {

// The file as the check reads it: its size, and the bytes at an offset.
struct FileBytes {
    std::uint64_t size = 0;
    // `length` bytes from `offset`, fewer where the file ends. Fails with the system's text.
    std::function<std::expected<std::string, std::string>(std::uint64_t offset, std::size_t length)>
        read;
};

// The bytes of a file held in memory; `bytes` must outlive the result.
FileBytes bytes_in_memory(std::string_view bytes);

// What an ELF header says of how its file runs: its class (32- or 64-bit), data encoding,
// machine and object type.
struct ExecutableFormat {
    std::uint8_t elf_class = 0;
    std::uint8_t data = 0;
    std::uint16_t machine = 0;
    std::uint16_t type = 0;
};

// Reads the format from `head`, the first bytes of a file (its ELF header, 64 bytes at most).
// Fails with "the file is not an ELF file" or what of its header cannot be read.
std::expected<ExecutableFormat, std::string> read_executable_format(std::string_view head);

// The running executable's format, read once from /proc/self/exe. Fails with "the running
// executable: " and the cause.
std::expected<ExecutableFormat, std::string> running_executable_format();

// Whether `file` is a program that can start where a program of format `here` runs, as far as
// the file tells, in the order the system would refuse it:
// - an ELF file of `here`'s class, data encoding and machine;
// - an executable or a position-independent file (not an object file or a core dump), whose
//   program headers lie within the file, with segments to load, each of them within the file;
// - a program rather than a shared library, whatever kind `here` is: an executable, or a
//   position-independent file that names an interpreter (the dynamic loader the system starts it
//   through) or whose dynamic section flags it a program (DF_1_PIE, which link editors write for
//   every position-independent executable, the static ones included); a position-independent file
//   with neither is a shared library;
// - the interpreter it names is a file here.
// What the file cannot tell (whether its libraries are here, the processor's features) only a
// run of it can. Fails with "the file is " and what differs ("built for aarch64, not x86_64",
// "cut short: ..."), "the file's " and what of it cannot be read or found, or the read's text.
std::expected<void, std::string> check_starts_here(const FileBytes& file,
                                                   const ExecutableFormat& here);

}  // namespace brindle::platform::updater
