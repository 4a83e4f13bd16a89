/*
 * Decides whether an ELF file, read by offset through `FileBytes`, could start on this machine.
 * `check_starts_here` compares its class, data encoding and machine with the running executable's
 * format, which `running_executable_format` reads once from /proc/self/exe and keeps. It then
 * accepts only program types and bounds-checks the program header table and loadable segments. A
 * file without an interpreter passes only as an executable or a static PIE flagged in its dynamic
 * section; a named interpreter must exist here as a regular file. `bytes_in_memory` lets the same
 * check run on bytes already held.
 */
#include "platform/updater/executable_format.hpp"

#include <elf.h>
#include <limits.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>

#include "json/strict.hpp"
#include "platform/file_stat.hpp"
#include "platform/files.hpp"
#include "text/lossy.hpp"

namespace brindle::platform::updater {
namespace {

// The largest program header table the kernel loads.
constexpr std::uint64_t kMaxProgramHeaderBytes = 64 * 1024;
// How much of a dynamic section is looked through for its flags; link editors write a few
// hundred bytes.
constexpr std::uint64_t kMaxDynamicBytes = 1024 * 1024;

// Reads the unsigned number of `size` bytes at `offset` of `bytes` in the file's data encoding.
// Requires: the bytes are within `bytes`.
std::uint64_t number_at(std::string_view bytes, std::size_t offset, std::size_t size,
                        bool big_endian) {
    // The value is built most significant byte first: big-endian walks up from `offset`,
    // little-endian walks down from its last byte. Bytes 0x34 0x12, little-endian, size 2: i=0
    // takes 0x12, i=1 takes 0x34, giving 0x1234.
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte =
            static_cast<unsigned char>(bytes[offset + (big_endian ? i : size - 1 - i)]);
        value = value << 8 | byte;
    }
    return value;
}

// A machine without a name here is reported by its number, so a mismatch message always names both
// sides.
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

// Anything other than ELFCLASS32 reads as 64-bit; the callers pass only classes already checked to
// be one of the two.
std::string class_name(std::uint8_t elf_class) {
    return elf_class == ELFCLASS32 ? "32-bit" : "64-bit";
}

std::string data_name(std::uint8_t data) {
    return data == ELFDATA2MSB ? "big-endian" : "little-endian";
}

// Whether the `size` bytes from `offset` lie within a file of `file_size` bytes.
bool within(std::uint64_t offset, std::uint64_t size, std::uint64_t file_size) {
    // Compares `size` with the room left after `offset` instead of adding the two, so a huge size
    // cannot wrap. Offset 10, size 5, file 12: 5 > 2, so false.
    return offset <= file_size && size <= file_size - offset;
}

// Where the `size` bytes from `offset` end, as a number that fits.
std::uint64_t end_of(std::uint64_t offset, std::uint64_t size) {
    // Saturates instead of wrapping, so a message never shows a small bogus end. Offset max-1 with
    // size 5 gives max.
    return size > std::numeric_limits<std::uint64_t>::max() - offset
               ? std::numeric_limits<std::uint64_t>::max()
               : offset + size;
}

// `file_size` is whatever the caller measured against: the file's size, or the bytes a short read
// actually returned.
std::unexpected<std::string> cut_short(std::string_view what, std::uint64_t offset,
                                       std::uint64_t size, std::uint64_t file_size) {
    return std::unexpected("the file is cut short: " + std::string(what) + " ends at byte " +
                           std::to_string(end_of(offset, size)) + ", past its " +
                           std::to_string(file_size) + " bytes");
}

// A program header's fields that the check reads, as both classes hold them.
struct Segment {
    // PT_NULL as the default means an unread segment matches none of the types the check looks
    // for.
    std::uint64_t type = PT_NULL;
    std::uint64_t offset = 0;
    std::uint64_t file_size = 0;
};

// Offsets come from each class's own header layout, because the two order their fields differently
// and differ in width. The caller keeps `at` plus one entry inside `table`.
Segment segment_at(std::string_view table, std::size_t at, bool wide, bool big) {
    if (wide) {
        return {.type = number_at(table, at + offsetof(Elf64_Phdr, p_type), 4, big),
                .offset = number_at(table, at + offsetof(Elf64_Phdr, p_offset), 8, big),
                .file_size = number_at(table, at + offsetof(Elf64_Phdr, p_filesz), 8, big)};
    }
    return {.type = number_at(table, at + offsetof(Elf32_Phdr, p_type), 4, big),
            .offset = number_at(table, at + offsetof(Elf32_Phdr, p_offset), 4, big),
            .file_size = number_at(table, at + offsetof(Elf32_Phdr, p_filesz), 4, big)};
}

// The `size` bytes from `offset`, which lie within the file by its size; fewer only when it was
// cut short while read.
std::expected<std::string, std::string> read_range(const FileBytes& file, std::uint64_t offset,
                                                   std::uint64_t size) {
    // The narrowing cast is safe only because every caller first caps `size`: 64 KiB for headers,
    // PATH_MAX for the interpreter, 1 MiB for the dynamic section.
    auto bytes = file.read(offset, static_cast<std::size_t>(size));
    if (!bytes) return std::unexpected("the file cannot be read: " + bytes.error());
    // A file that shrank after its size was taken gives a short read, and the message reports the
    // bytes actually returned as the file's size.
    if (bytes->size() < size) return cut_short("what it holds", offset, size, bytes->size());
    return bytes;
}

// Whether a dynamic section's entries hold DT_FLAGS_1 with DF_1_PIE: the link editor's word
// that the file is an executable.
bool flagged_a_program(std::string_view dynamic, bool wide, bool big) {
    // Each entry is a tag word followed by a value word, each half the entry: 8 bytes for 64-bit
    // and 4 for 32-bit. A trailing partial entry is never read, and DT_NULL ends the search.
    const std::size_t entry = wide ? sizeof(Elf64_Dyn) : sizeof(Elf32_Dyn);
    const std::size_t word = entry / 2;
    for (std::size_t at = 0; at + entry <= dynamic.size(); at += entry) {
        const std::uint64_t tag = number_at(dynamic, at, word, big);
        if (tag == DT_NULL) return false;
        if (tag == DT_FLAGS_1 && (number_at(dynamic, at + word, word, big) & DF_1_PIE) != 0)
            return true;
    }
    return false;
}

// The name is made valid UTF-8 and then quoted and escaped as a JSON string, so control bytes or
// quotes in it cannot garble the message.
std::string in_quotes(std::string_view text) {
    return json::dump(json::Value(text::lossy_utf8(text)));
}

}  // namespace

// The lambda keeps the view, not a copy, so the viewed bytes must outlive the returned
// `FileBytes`. A read past the end returns nothing, which `read_range` then reports as cut short.
FileBytes bytes_in_memory(std::string_view bytes) {
    return {.size = bytes.size(),
            .read = [bytes](std::uint64_t offset,
                            std::size_t length) -> std::expected<std::string, std::string> {
                if (offset >= bytes.size()) return std::string();
                return std::string(bytes.substr(static_cast<std::size_t>(offset), length));
            }};
}

// `e_type` and `e_machine` follow `e_ident` at the same offsets in both classes, so the 64-bit
// layout serves for 32-bit files too. The header length is checked against the class's own size
// (52 or 64 bytes) before either field is read.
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
    const std::size_t header_bytes =
        format.elf_class == ELFCLASS64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
    if (head.size() < header_bytes) return unreadable("ELF header is cut short");
    const bool big = format.data == ELFDATA2MSB;
    format.type = static_cast<std::uint16_t>(number_at(head, offsetof(Elf64_Ehdr, e_type), 2, big));
    format.machine =
        static_cast<std::uint16_t>(number_at(head, offsetof(Elf64_Ehdr, e_machine), 2, big));
    return format;
}

// The static is initialized once, so a failure to read the running file is also kept and returned
// on every later call.
std::expected<ExecutableFormat, std::string> running_executable_format() {
    // What runs is the file this process started from, even once an update has replaced it.
    static const std::expected<ExecutableFormat, std::string> running =
        []() -> std::expected<ExecutableFormat, std::string> {
        const auto failed = [](std::string why) {
            return std::unexpected("the running executable: " + why);
        };
        auto file = open_for_reading("/proc/self/exe");
        if (!file) return failed(file.error());
        // Reading up to a 64-bit header's size covers both classes. A shorter file is trimmed to
        // what came back, and `read_executable_format` then reports it as cut short.
        std::string head(sizeof(Elf64_Ehdr), '\0');
        auto read = file->read_up_to(head.data(), head.size());
        if (!read) return failed(read.error());
        head.resize(*read);
        auto format = read_executable_format(head);
        if (!format) return failed(format.error());
        return *format;
    }();
    return running;
}

std::expected<void, std::string> check_starts_here(const FileBytes& file,
                                                   const ExecutableFormat& here) {
    const auto differs = [](std::string what) { return std::unexpected("the file is " + what); };
    // A read failure is reported as such. A file shorter than a header still goes on, so that the
    // format reader can name what is wrong with it.
    auto head = file.read(0, sizeof(Elf64_Ehdr));
    if (!head) return std::unexpected("the file cannot be read: " + head.error());
    // The class and the encoding first: the rest of the header is read by them.
    if (head->size() >= EI_NIDENT && std::memcmp(head->data(), ELFMAG, SELFMAG) == 0) {
        const auto elf_class = static_cast<std::uint8_t>((*head)[EI_CLASS]);
        const auto data = static_cast<std::uint8_t>((*head)[EI_DATA]);
        // Only known values that differ are reported here. Unknown ones fall through to
        // `read_executable_format`, which names them.
        if ((elf_class == ELFCLASS32 || elf_class == ELFCLASS64) && elf_class != here.elf_class)
            return differs(class_name(elf_class) + ", not " + class_name(here.elf_class));
        if ((data == ELFDATA2LSB || data == ELFDATA2MSB) && data != here.data)
            return differs(data_name(data) + ", not " + data_name(here.data));
    }
    auto format = read_executable_format(*head);
    if (!format) return std::unexpected(std::move(format.error()));
    if (format->machine != here.machine) {
        return differs("built for " + machine_name(format->machine) + ", not " +
                       machine_name(here.machine));
    }
    // Executables and position-independent files go on. ET_DYN may still be a shared library,
    // which the interpreter or dynamic flag check below tells apart.
    switch (format->type) {
        case ET_EXEC:
        case ET_DYN:
            break;
        case ET_REL:
            return differs("an object file, not a program");
        case ET_CORE:
            return differs("a core dump, not a program");
        default:
            return differs("of ELF type " + std::to_string(format->type) + ", not a program");
    }

    const bool wide = format->elf_class == ELFCLASS64;
    const bool big = format->data == ELFDATA2MSB;
    // Picks the offset and width of a header field for the file's class; every offset used lies
    // within the header size `read_executable_format` already checked.
    const auto field = [&](std::size_t offset64, std::size_t offset32, std::size_t size64,
                           std::size_t size32) {
        return wide ? number_at(*head, offset64, size64, big)
                    : number_at(*head, offset32, size32, big);
    };
    const std::uint64_t table =
        field(offsetof(Elf64_Ehdr, e_phoff), offsetof(Elf32_Ehdr, e_phoff), 8, 4);
    const std::uint64_t entry_bytes =
        field(offsetof(Elf64_Ehdr, e_phentsize), offsetof(Elf32_Ehdr, e_phentsize), 2, 2);
    const std::uint64_t entries =
        field(offsetof(Elf64_Ehdr, e_phnum), offsetof(Elf32_Ehdr, e_phnum), 2, 2);
    // A zero count is reported before the entry size is checked, so an empty table reads as a
    // missing program rather than a malformed header.
    if (entries == 0) return differs("a program without loadable segments");
    const std::size_t expected_entry = wide ? sizeof(Elf64_Phdr) : sizeof(Elf32_Phdr);
    if (entry_bytes != expected_entry) {
        return std::unexpected("the file's program headers are " + std::to_string(entry_bytes) +
                               " bytes each, not " + std::to_string(expected_entry));
    }
    // Cannot overflow: both factors are 16-bit. For example, 13 entries of 56 bytes make 728
    // bytes, and 64 KiB holds at most 1170 such entries.
    const std::uint64_t table_bytes = entries * entry_bytes;
    if (table_bytes > kMaxProgramHeaderBytes)
        return std::unexpected(std::string("the file's program headers take more than 64 KiB"));
    if (!within(table, table_bytes, file.size))
        return cut_short("its program header table", table, table_bytes, file.size);
    auto headers = read_range(file, table, table_bytes);
    if (!headers) return std::unexpected(std::move(headers.error()));

    std::size_t loads = 0;
    std::optional<Segment> interpreter;
    std::optional<Segment> dynamic;
    // Only loadable segments are bounds-checked here. The first interpreter and dynamic segments
    // are kept, later ones ignored, and they are checked only if used.
    for (std::uint64_t i = 0; i < entries; ++i) {
        const Segment segment = segment_at(*headers, i * entry_bytes, wide, big);
        if (segment.type == PT_LOAD) {
            ++loads;
            if (!within(segment.offset, segment.file_size, file.size))
                return cut_short("a loadable segment", segment.offset, segment.file_size,
                                 file.size);
        } else if (segment.type == PT_INTERP && !interpreter) {
            interpreter = segment;
        } else if (segment.type == PT_DYNAMIC && !dynamic) {
            dynamic = segment;
        }
    }
    if (loads == 0) return differs("a program without loadable segments");

    std::string interpreter_name;
    if (interpreter) {
        if (!within(interpreter->offset, interpreter->file_size, file.size)) {
            return cut_short("its interpreter's name", interpreter->offset, interpreter->file_size,
                             file.size);
        }
        // As the kernel takes it: a NUL-terminated path of at most PATH_MAX bytes.
        if (interpreter->file_size < 2 || interpreter->file_size > PATH_MAX)
            return std::unexpected(std::string("the file's interpreter name is malformed"));
        auto name = read_range(file, interpreter->offset, interpreter->file_size);
        if (!name) return std::unexpected(std::move(name.error()));
        // The name must end in NUL and is cut at its first NUL. For "/lib/ld.so\0", 11 bytes, the
        // name is "/lib/ld.so"; an earlier NUL shortens it.
        if (name->back() != '\0')
            return std::unexpected(std::string("the file's interpreter name is malformed"));
        interpreter_name = name->substr(0, name->find('\0'));
    } else if (format->type == ET_DYN) {
        // Without an interpreter, only the link editor's flag tells a static PIE from a library.
        bool program = false;
        // An ET_DYN file with no dynamic segment cannot carry the flag, so it is taken for a
        // library.
        if (dynamic) {
            if (!within(dynamic->offset, dynamic->file_size, file.size))
                return cut_short("its dynamic section", dynamic->offset, dynamic->file_size,
                                 file.size);
            // Only the first 1 MiB is searched, so a huge claimed size costs no more than that.
            auto entries_read =
                read_range(file, dynamic->offset, std::min(dynamic->file_size, kMaxDynamicBytes));
            if (!entries_read) return std::unexpected(std::move(entries_read.error()));
            program = flagged_a_program(*entries_read, wide, big);
        }
        if (!program) return differs("a shared library, not a program");
    }

    if (interpreter) {
        const auto named = [&](std::string what) {
            return std::unexpected("the file's interpreter " + in_quotes(interpreter_name) + " " +
                                   what);
        };
        struct stat st {};
        // `stat` follows links, as the kernel will when it loads the interpreter. Only "missing"
        // errors say the name does not exist; others pass on the system's text.
        if (::stat(interpreter_name.c_str(), &st) != 0) {
            const int error = errno;
            if (error == ENOENT || error == ENOTDIR) return named("does not exist here");
            return named("cannot be looked at: " + error_text(error));
        }
        if (!S_ISREG(st.st_mode)) return named("is not a file");
    }
    // Every check passed: right class, encoding, machine and type, in-bounds segments, and a
    // present interpreter or a flagged static program.
    return {};
}

}  // namespace brindle::platform::updater
