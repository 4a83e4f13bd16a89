#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fd.hpp"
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
// untouched; a failed or abandoned write removes its temporary file. The directory is opened
// once, at `create`, and everything after acts relative to that descriptor, so the file lands in
// the directory that was opened even when a link takes its place meanwhile.
//
// A target that is a symbolic link is never written through: the commit replaces the link
// itself with the new file, and whatever the link named stays as it was. Whatever else holds the
// name (a pipe, a device) is replaced the same way, never opened; a folder there fails the
// commit. A new target gets mode 0666 less the process's umask; an existing regular file keeps
// its mode. Several threads or processes may replace one file at once; the last rename wins.
// From `create` until it commits or is abandoned, a write holds the process's writer guard, so
// the process never ends in the middle of it.
//
// Temporary files are named ".NAME.PID.N.RANDOM.tmp" beside the target NAME, and a write holds a
// lock on its file (an open file description's, which no other descriptor shares) from the
// moment it makes it until it is renamed or removed. A process killed mid-write leaves its file
// behind with no lock held, so each new write of a target first removes that target's temporary
// files on which no lock is held (`remove_abandoned` does it alone); however long a write lasts,
// and whatever process holds the PID its name gives, its file stays while it goes on. Where the
// file system has no locks, the PID decides: a file stays while a process of that PID runs.
class AtomicFile {
  public:
    // How a replacement differs from a stored file's.
    struct Options {
        // The new file's mode while it is written, taken as it is (no umask), in place of the
        // default; `commit` may give it its final mode.
        std::optional<mode_t> mode{};
        // Holds the writer guard only while committing, for a write that may take minutes (a
        // download) and must not keep the process from ending meanwhile.
        bool hold_only_to_commit = false;
        // `commit` gives the new file the owner, group and mode of the regular file the target
        // is then, in place of any `final_mode`, and fails when it cannot give them; for a
        // target that is no regular file `final_mode` stands.
        bool as_target = false;
    };

    // Starts replacing `target`, its directory reached as the system resolves the path (links
    // followed up to the last component). Requires: the target's directory exists.
    static std::expected<AtomicFile, WriteFailure> create(const std::filesystem::path& target);
    static std::expected<AtomicFile, WriteFailure> create(const std::filesystem::path& target,
                                                          const Options& options);
    // Starts replacing the entry `name` (one component) of the open directory `dir`.
    static std::expected<AtomicFile, WriteFailure> create(const Fd& dir, const std::string& name);
    static std::expected<AtomicFile, WriteFailure> create(const Fd& dir, const std::string& name,
                                                          const Options& options);

    // Removes the temporary files that writes of `target` left behind, as a new write does first
    // (best effort: what cannot be looked at or removed stays).
    static void remove_abandoned(const std::filesystem::path& target);

    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&&) = delete;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    // Appends `bytes` to the new file (unbuffered: pass large pieces).
    std::expected<void, WriteFailure> write(std::string_view bytes);

    // Reads back what has been written so far, in order, in pieces of at most 1 MiB: for a
    // check of the bytes that will be put in place. Fails with the system's text.
    std::expected<void, std::string> read_back(
        const std::function<void(std::string_view)>& piece) const;
    // The `length` bytes of the new file from `offset`, fewer where it ends. Fails with the
    // system's text.
    std::expected<std::string, std::string> read_at(std::uint64_t offset, std::size_t length) const;

    // Ends the writing, giving the new file `mode` when one is given: from here on the file is
    // held open for reading only, with its lock kept, so another process can run it before it is
    // put in place (the system runs no file that is open for writing). Later writes fail.
    std::expected<void, WriteFailure> end_writing(std::optional<mode_t> mode = std::nullopt);

    // The new file's path for another process of this user while the write goes on, reached
    // through this process's descriptor of the folder ("/proc/PID/fd/N/NAME"): it names the file
    // this write made whatever has taken the folder's place at its own path.
    std::filesystem::path temporary_path() const;

    // Gives the new file `final_mode` when one is given, flushes it to disk and renames it over
    // the target. After a failure the target is as it was and the temporary file is gone.
    std::expected<void, WriteFailure> commit(std::optional<mode_t> final_mode = std::nullopt);

  private:
    AtomicFile(std::optional<WriteHold> hold, Fd dir, int fd, std::string temporary,
               std::string name);
    static std::expected<AtomicFile, WriteFailure> create_in(Fd dir, const std::string& name,
                                                             const Options& options);
    void abandon();

    std::optional<WriteHold> hold_;
    Fd dir_;
    int fd_ = -1;
    std::string temporary_;
    std::string name_;
    bool as_target_ = false;
};

// Replaces `target` with `bytes` through an `AtomicFile`.
std::expected<void, WriteFailure> write_file_atomic(const std::filesystem::path& target,
                                                    std::string_view bytes);
// Replaces the entry `name` of the open directory `dir` with `bytes` through an `AtomicFile`.
std::expected<void, WriteFailure> write_file_atomic(const Fd& dir, const std::string& name,
                                                    std::string_view bytes);

}  // namespace brindle::platform
