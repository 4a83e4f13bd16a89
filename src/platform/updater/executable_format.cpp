#include "platform/updater/executable_format.hpp"

#include <elf.h>

#include <cstddef>
#include <cstring>

#include "platform/files.hpp"

namespace brindle::platform::updater {
namespace {

// The largest program header table the kernel loads.
constexpr std::uint64_t kMaxProgramHeaderBytes = 64 * 1024;

// Reads the unsigned number of `size` bytes at `offset` of `head` in the file's data encoding.
// Requires: the bytes are within `head`.
std::uint64_t number_at(std::string_view head, std::size_t offset, std::size_t size,
                        bool big_endian) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte =
            static_cast<unsigned char>(head[offset + (big_endian ? i : size - 1 - i)]);
        value = value << 8 | byte;
    }
    return value;
}

std::string machine_name(std::uint16_t machine) {
    switch (machine) {
        case EM_386:
            return "i386";
        case EM_X86_64:
            return "x86_64";
        case EM_ARM:
            return "arm";
        case EM_AARCH64:
            return "aarch64";
        case EM_RISCV:
            return "riscv";
        case EM_PPC:
            return "ppc";
        case EM_PPC64:
            return "ppc64";
        case EM_S390:
            return "s390";
        case EM_MIPS:
            return "mips";
        default:
            return "ELF machine " + std::to_string(machine);
    }
}

std::string class_name(std::uint8_t elf_class) {
    return elf_class == ELFCLASS32 ? "32-bit" : "64-bit";
}

std::string data_name(std::uint8_t data) {
    return data == ELFDATA2MSB ? "big-endian" : "little-endian";
}

bool is_program(const ExecutableFormat& format) {
    return format.type == ET_EXEC || (format.type == ET_DYN && format.interpreter);
}

}  // namespace

std::expected<ExecutableFormat, std::string> read_executable_format(std::string_view head) {
    const auto unreadable = [](std::string why) { return std::unexpected("the file's " + why); };
    if (head.size() < EI_NIDENT || std::memcmp(head.data(), ELFMAG, SELFMAG) != 0)
        return std::unexpected(std::string("the file is not an ELF file"));
    ExecutableFormat format;
    format.elf_class = static_cast<std::uint8_t>(head[EI_CLASS]);
    format.data = static_cast<std::uint8_t>(head[EI_DATA]);
    if (format.elf_class != ELFCLASS32 && format.elf_class != ELFCLASS64)
        return unreadable("ELF class " + std::to_string(format.elf_class) + " is unknown");
    if (format.data != ELFDATA2LSB && format.data != ELFDATA2MSB)
        return unreadable("ELF data encoding " + std::to_string(format.data) + " is unknown");

    const bool wide = format.elf_class == ELFCLASS64;
    const bool big = format.data == ELFDATA2MSB;
    const std::size_t header_bytes = wide ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
    if (head.size() < header_bytes) return unreadable("ELF header is cut short");
    const auto field = [&](std::size_t offset64, std::size_t offset32, std::size_t size64,
                           std::size_t size32) {
        return wide ? number_at(head, offset64, size64, big)
                    : number_at(head, offset32, size32, big);
    };
    format.type = static_cast<std::uint16_t>(number_at(head, 16, 2, big));
    format.machine = static_cast<std::uint16_t>(number_at(head, 18, 2, big));
    const std::uint64_t table =
        field(offsetof(Elf64_Ehdr, e_phoff), offsetof(Elf32_Ehdr, e_phoff), 8, 4);
    const std::uint64_t entry_bytes =
        field(offsetof(Elf64_Ehdr, e_phentsize), offsetof(Elf32_Ehdr, e_phentsize), 2, 2);
    const std::uint64_t entries =
        field(offsetof(Elf64_Ehdr, e_phnum), offsetof(Elf32_Ehdr, e_phnum), 2, 2);
    format.program_headers = static_cast<std::uint16_t>(entries);
    if (entries == 0) return format;
    const std::size_t expected_entry = wide ? sizeof(Elf64_Phdr) : sizeof(Elf32_Phdr);
    if (entry_bytes != expected_entry)
        return unreadable("program headers are " + std::to_string(entry_bytes) +
                          " bytes each, not " + std::to_string(expected_entry));
    if (entries * entry_bytes > kMaxProgramHeaderBytes)
        return unreadable("program headers take more than 64 KiB");
    if (table > head.size() || entries * entry_bytes > head.size() - table) {
        return unreadable(head.size() < kExecutableHeadBytes
                              ? "program headers are cut short"
                              : "program headers lie beyond its first 64 KiB");
    }
    for (std::uint64_t i = 0; i < entries; ++i) {
        if (number_at(head, table + i * entry_bytes, 4, big) == PT_INTERP)
            format.interpreter = true;
    }
    return format;
}

std::expected<ExecutableFormat, std::string> running_executable_format() {
    // What runs is the file this process started from, even once an update has replaced it.
    static const std::expected<ExecutableFormat, std::string> running =
        []() -> std::expected<ExecutableFormat, std::string> {
        const auto failed = [](std::string why) {
            return std::unexpected("the running executable: " + why);
        };
        auto file = open_for_reading("/proc/self/exe");
        if (!file) return failed(file.error());
        std::string head(kExecutableHeadBytes, '\0');
        auto read = file->read_up_to(head.data(), head.size());
        if (!read) return failed(read.error());
        head.resize(*read);
        auto format = read_executable_format(head);
        if (!format) return failed(format.error());
        return *format;
    }();
    return running;
}

std::expected<void, std::string> check_runs_here(std::string_view head,
                                                 const ExecutableFormat& here) {
    const auto differs = [](std::string what) { return std::unexpected("the file is " + what); };
    // The class and the encoding first: the rest of the header is read by them.
    if (head.size() >= EI_NIDENT && std::memcmp(head.data(), ELFMAG, SELFMAG) == 0) {
        const auto elf_class = static_cast<std::uint8_t>(head[EI_CLASS]);
        const auto data = static_cast<std::uint8_t>(head[EI_DATA]);
        if ((elf_class == ELFCLASS32 || elf_class == ELFCLASS64) && elf_class != here.elf_class)
            return differs(class_name(elf_class) + ", not " + class_name(here.elf_class));
        if ((data == ELFDATA2LSB || data == ELFDATA2MSB) && data != here.data)
            return differs(data_name(data) + ", not " + data_name(here.data));
    }
    auto file = read_executable_format(head);
    if (!file) return std::unexpected(std::move(file.error()));
    if (file->machine != here.machine) {
        return differs("built for " + machine_name(file->machine) + ", not " +
                       machine_name(here.machine));
    }
    if (is_program(*file)) {
        if (file->program_headers == 0) return differs("a program without program headers");
        return {};
    }
    switch (file->type) {
        case ET_DYN:
            // A static position-independent program names no interpreter either; one runs where
            // this program is one.
            if (!here.interpreter && here.type == ET_DYN) return {};
            return differs("a shared library, not a program");
        case ET_REL:
            return differs("an object file, not a program");
        case ET_CORE:
            return differs("a core dump, not a program");
        default:
            return differs("of ELF type " + std::to_string(file->type) + ", not a program");
    }
}

}  // namespace brindle::platform::updater
