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

struct FormatCase {
    const char* what;
    std::function<std::string()> bytes;
    // Empty: it can start here as far as the file tells. Otherwise the refusal, or its start and
    // end where the figures between are the build's.
    std::string expected;
    std::string expected_end{};
};

// A program built for this machine can start here, as a position-independent executable or a
// static one, whatever kind of program runs the check; a library, a file cut after its headers
// or one naming an interpreter this machine lacks cannot, nor the same bytes told to be for
// another machine or to be something other than a program. The reason names what differs.
TEST(ExecutableFormat, AProgramOfThisMachineWithEverySegmentAndItsInterpreterCanStartHere) {
    const std::string build = testing::update_build("1.0.0", 0);
    const std::string static_pie = testing::update_build("1.0.0", 0, BRINDLE_STATIC_PIE_PROBE_PATH);
    const std::uint16_t machine = [&] {
        std::uint16_t m = 0;
        std::memcpy(&m, build.data() + offsetof(Elf64_Ehdr, e_machine), sizeof m);
        return m;
    }();
    const bool arm = machine == EM_AARCH64;
    const auto changed = [&](std::function<void(std::string&)> change) {
        return [&build, change] {
            std::string bytes = build;
            change(bytes);
            return bytes;
        };
    };
    const auto file = [](const char* path) { return [path] { return testing::read_text(path); }; };
    const std::string cut = "the file is cut short: a loadable segment ends at byte ";
    const std::vector<FormatCase> cases = {
        {"a position-independent program", [&] { return build; }, ""},
        {"a static position-independent program", [&] { return static_pie; }, ""},
        // Only a run tells that its library is missing.
        {"a program that needs a library", file(BRINDLE_PROBE_NEEDING_LIBRARY_PATH), ""},
        {"a shared library", file(BRINDLE_PROBE_LIBRARY_PATH),
         "the file is a shared library, not a program"},
        {"a program naming an interpreter this machine lacks",
         file(BRINDLE_PROBE_MISSING_INTERPRETER_PATH),
         R"(the file's interpreter "/nonexistent/ld-brindle-probe.so.2" does not exist here)"},
        {"the first 2 MiB of a large build",
         [] { return testing::first_bytes("/proc/self/exe", 2 * 1024 * 1024); }, cut,
         ", past its 2097152 bytes"},
        {"the first 64 KiB of a large build",
         [] { return testing::first_bytes("/proc/self/exe", 65536); }, cut,
         ", past its 65536 bytes"},
        {"the first 8 KiB of a static program", [&] { return static_pie.substr(0, 8192); }, cut,
         ", past its 8192 bytes"},
        {"cut inside its program headers", changed([](std::string& b) { b.resize(72); }),
         "the file is cut short: its program header table ends at byte ", ", past its 72 bytes"},
        {"program headers past its end", changed([](std::string& b) {
             put<std::uint64_t>(b, offsetof(Elf64_Ehdr, e_phoff), b.size());
         }),
         "the file is cut short: its program header table ends at byte "},
        {"another machine", changed([&](std::string& b) {
             put<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_machine), arm ? EM_X86_64 : EM_AARCH64);
         }),
         arm ? "the file is built for x86_64, not aarch64"
             : "the file is built for aarch64, not x86_64"},
        {"an unknown machine", changed([](std::string& b) {
             put<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_machine), 4242);
         }),
         std::string("the file is built for ELF machine 4242, not ") +
             (arm ? "aarch64" : "x86_64")},
        {"32-bit", changed([](std::string& b) { b[EI_CLASS] = ELFCLASS32; }),
         "the file is 32-bit, not 64-bit"},
        {"big-endian", changed([](std::string& b) { b[EI_DATA] = ELFDATA2MSB; }),
         "the file is big-endian, not little-endian"},
        {"an object file", changed([](std::string& b) {
             put<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_type), ET_REL);
         }),
         "the file is an object file, not a program"},
        {"a core dump", changed([](std::string& b) {
             put<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_type), ET_CORE);
         }),
         "the file is a core dump, not a program"},
        {"a script", [] { return std::string("#!/bin/sh\necho new\n"); },
         "the file is not an ELF file"},
        {"empty", [] { return std::string(); }, "the file is not an ELF file"},
        {"its header cut short", changed([](std::string& b) { b.resize(40); }),
         "the file's ELF header is cut short"},
        {"an executable without program headers", changed([](std::string& b) {
             put<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_type), ET_EXEC);
             put<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_phnum), 0);
         }),
         "the file is a program without loadable segments"},
        {"program headers of another size", changed([](std::string& b) {
             put<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_phentsize), 48);
         }),
         "the file's program headers are 48 bytes each, not 56"},
    };
    // Only the running program's class, encoding and machine count, not its kind: the static
    // program's header stands for this machine as well as the other's.
    auto here = read_executable_format(static_pie);
    ASSERT_TRUE(here) << here.error();
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = c.bytes();
        auto starts = check_starts_here(bytes_in_memory(bytes), *here);
        if (c.expected.empty()) {
            EXPECT_TRUE(starts) << starts.error();
        } else if (c.expected_end.empty() && !c.expected.ends_with("byte ")) {
            ASSERT_FALSE(starts);
            EXPECT_EQ(starts.error(), c.expected);
        } else {
            ASSERT_FALSE(starts);
            EXPECT_TRUE(starts.error().starts_with(c.expected)) << starts.error();
            EXPECT_TRUE(starts.error().ends_with(c.expected_end)) << starts.error();
        }
    }
    auto running = running_executable_format();
    ASSERT_TRUE(running) << running.error();
    EXPECT_EQ(running->machine, machine);
}

}  // namespace
}  // namespace brindle::platform::updater
