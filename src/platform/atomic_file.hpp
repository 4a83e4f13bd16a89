#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/writer_guard.hpp"

namespace brindle::platform {

// Why a whole-file write failed: at `Open` the temporary file could not be made, at `Write` the
// bytes could not be written, flushed to disk or put in place. `cause` is the system's text.
struct WriteFailure {
    enum class Step : std::uint8_t { Open, Write };
    Step step;
    std::string cause;
};

// A whole-file replacement in progress: the bytes go to a new file with a unique name in the
// target's directory, and `commit` flushes it to disk and renames it over the target, so
// readers see the old file or the new one, never a part. Until `commit` succeeds the target is
// untouched; a failed or abandoned write removes its temporary file.
//
// A new target gets mode 0666 less the process's umask; an existing one keeps its mode. A
// target that is a symbolic link is written through: its final target is replaced, the link
// stays. Several threads or processes may replace one file at once; the last rename wins.
// From `create` until it commits or is abandoned, a write holds the process's writer guard, so
// the process never ends in the middle of it.
//
// Temporary files are named ".NAME.PID.N.RANDOM.tmp" beside the target NAME. A process killed
// mid-write leaves its file behind, so each new write of a target first removes that target's
// temporary files whose PID is no longer a running process.
class AtomicFile {
  public:
    // Starts replacing `target`. Requires: the target's directory exists.
    static std::expected<AtomicFile, WriteFailure> create(const std::filesystem::path& target);

    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&&) = delete;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    // Appends `bytes` to the new file (unbuffered: pass large pieces).
    std::expected<void, WriteFailure> write(std::string_view bytes);

    // Flushes the new file to disk and renames it over the target. After a failure the target
    // is as it was and the temporary file is gone.
    std::expected<void, WriteFailure> commit();

  private:
    AtomicFile(WriteHold hold, int fd, std::filesystem::path temporary,
               std::filesystem::path destination);
    void abandon();

    WriteHold hold_;
    int fd_ = -1;
    std::filesystem::path temporary_;
    std::filesystem::path destination_;
};

// Replaces `target` with `bytes` through an `AtomicFile`.
std::expected<void, WriteFailure> write_file_atomic(const std::filesystem::path& target,
                                                    std::string_view bytes);

}  // namespace brindle::platform
