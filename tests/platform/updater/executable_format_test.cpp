#include "platform/updater/executable_format.hpp"

#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/release_server.hpp"
#include "support/temp_home.hpp"

namespace brindle::platform::updater {
namespace {

template <typename T>
void put(std::string& bytes, std::size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Turns the program's interpreter header into an empty one: what a shared library looks like.
void drop_interpreter(std::string& bytes) {
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        const std::size_t at = header.e_phoff + i * sizeof(Elf64_Phdr);
        Elf64_Word type = 0;
        std::memcpy(&type, bytes.data() + at, sizeof type);
        if (type == PT_INTERP) put<Elf64_Word>(bytes, at, PT_NULL);
    }
}

struct FormatCase {
    const char* what;
    std::function<void(std::string&)> change;
    std::string expected_error;  // empty: runs here
};

// A program built for this machine runs here; the same bytes told to be for another machine, or
// to be something other than a program, do not, and the reason names what differs.
TEST(ExecutableFormat, OnlyAProgramOfThisMachinesFormatRunsHere) {
    const std::string build = testing::update_build(0);
    const std::uint16_t machine = [&] {
        std::uint16_t m = 0;
        std::memcpy(&m, build.data() + offsetof(Elf64_Ehdr, e_machine), sizeof m);
        return m;
    }();
    const bool arm = machine == EM_AARCH64;
    const std::vector<FormatCase> cases = {
        {"as built", [](std::string&) {}, ""},
        {"another machine",
         [&](std::string& b) {
             put<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_machine), arm ? EM_X86_64 : EM_AARCH64);
         },
         arm ? "the file is built for x86_64, not aarch64"
             : "the file is built for aarch64, not x86_64"},
        {"an unknown machine",
         [](std::string& b) { put<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_machine), 4242); },
         std::string("the file is built for ELF machine 4242, not ") +
             (arm ? "aarch64" : "x86_64")},
        {"32-bit", [](std::string& b) { b[EI_CLASS] = ELFCLASS32; },
         "the file is 32-bit, not 64-bit"},
        {"big-endian", [](std::string& b) { b[EI_DATA] = ELFDATA2MSB; },
         "the file is big-endian, not little-endian"},
        {"a shared library", drop_interpreter, "the file is a shared library, not a program"},
        {"an object file",
         [](std::string& b) { put<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_type), ET_REL); },
         "the file is an object file, not a program"},
        {"a core dump",
         [](std::string& b) { put<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_type), ET_CORE); },
         "the file is a core dump, not a program"},
        {"a script", [](std::string& b) { b = "#!/bin/sh\necho new\n"; },
         "the file is not an ELF file"},
        {"empty", [](std::string& b) { b.clear(); }, "the file is not an ELF file"},
        {"its header cut short", [](std::string& b) { b.resize(40); },
         "the file's ELF header is cut short"},
        {"its program headers cut short", [](std::string& b) { b.resize(sizeof(Elf64_Ehdr) + 8); },
         "the file's program headers are cut short"},
        {"an executable without program headers",
         [](std::string& b) {
             put<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_type), ET_EXEC);
             put<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_phnum), 0);
         },
         "the file is a program without program headers"},
        {"program headers of another size",
         [](std::string& b) { put<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_phentsize), 48); },
         "the file's program headers are 48 bytes each, not 56"},
        {"program headers past the first 64 KiB",
         [](std::string& b) {
             b.resize(2 * kExecutableHeadBytes);
             put<std::uint64_t>(b, offsetof(Elf64_Ehdr, e_phoff), kExecutableHeadBytes);
         },
         "the file's program headers lie beyond its first 64 KiB"},
    };
    auto here = running_executable_format();
    ASSERT_TRUE(here) << here.error();
    EXPECT_TRUE(here->interpreter);
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = build;
        c.change(bytes);
        const std::string head = bytes.substr(0, kExecutableHeadBytes);
        auto runs = check_runs_here(head, *here);
        if (c.expected_error.empty()) {
            EXPECT_TRUE(runs) << runs.error();
        } else {
            ASSERT_FALSE(runs);
            EXPECT_EQ(runs.error(), c.expected_error);
        }
    }
}

}  // namespace
}  // namespace brindle::platform::updater
