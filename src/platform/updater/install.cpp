#include "platform/updater/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "json/strict.hpp"
#include "platform/atomic_file.hpp"
#include "platform/file_stat.hpp"
#include "platform/process.hpp"
#include "platform/updater/executable_format.hpp"
#include "platform/updater/release.hpp"
#include "text/lossy.hpp"

namespace brindle::platform::updater {
namespace {

// Pieces are reported in steps of at least this much, so a large download sends a few thousand
// events rather than one per network read.
constexpr std::uint64_t kProgressStep = 64 * 1024;

void send(events::EventSink& sink, ProgressEvent event) {
    sink.emit(kProgressEvent, json::write(event));
}

// Writes the body to the new file and reports its progress.
class DownloadReceiver final : public BodyReceiver {
  public:
    DownloadReceiver(AtomicFile& file, events::EventSink& sink) : file_(file), sink_(sink) {}

    std::expected<void, std::string> start(std::optional<std::uint64_t> length) override {
        send(sink_, {.event = "Started", .data = {.content_length = length, .chunk_length = {}}});
        return {};
    }

    std::expected<void, std::string> piece(std::string_view bytes) override {
        if (auto written = file_.write(bytes); !written)
            return std::unexpected(written.error().cause);
        unreported_ += bytes.size();
        if (unreported_ >= kProgressStep) report();
        return {};
    }

    // Reports what is left and the end.
    void finish() {
        if (unreported_ > 0) report();
        send(sink_, {.event = "Finished", .data = {}});
    }

  private:
    void report() {
        send(sink_,
             {.event = "Progress", .data = {.content_length = {}, .chunk_length = unreported_}});
        unreported_ = 0;
    }

    AtomicFile& file_;
    events::EventSink& sink_;
    std::uint64_t unreported_ = 0;
};

// Whether this process's effective group or one of its supplementary groups is `group`.
bool in_our_groups(gid_t group) {
    if (group == ::getegid()) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 &&
           std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

// Whether `folder`'s mode bits let this process's user write and search it, read as the system
// reads them for a user without the right to pass them by: the owner's bits for its owner, the
// group's for a member of its group, the others' for anyone else.
bool mode_lets_us_write(const struct stat& folder) {
    const mode_t bits = folder.st_uid == ::geteuid()   ? folder.st_mode >> 6
                        : in_our_groups(folder.st_gid) ? folder.st_mode >> 3
                                                       : folder.st_mode;
    return (bits & 3) == 3;
}

std::string in_quotes(std::string_view text) {
    return json::dump(json::Value(text::lossy_utf8(text)));
}

// The last line of `text` that is not blank, cut to a length fit for a message.
std::string last_line(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    const std::size_t start = text.rfind('\n');
    if (start != std::string_view::npos) text.remove_prefix(start + 1);
    return std::string(text.substr(0, 200));
}

// Runs the file at `program` with `kVersionOption`: it must end within `timeout` with status 0,
// having written the release's program and `version` and nothing more.
std::expected<void, std::string> check_answers_version(const std::filesystem::path& program,
                                                       std::string_view version,
                                                       std::chrono::milliseconds timeout) {
    auto ran = run_process(
        {.program = program.string(), .args = {std::string(kVersionOption)}, .timeout = timeout});
    if (!ran) return std::unexpected("the file does not start here: " + ran.error());
    const std::string asked = "its " + std::string(kVersionOption);
    if (ran->timed_out) {
        return std::unexpected("the file does not start here: " + asked + " did not end within " +
                               std::to_string(timeout.count()) + " ms");
    }
    if (ran->exit_code != 0) {
        const std::string ended = ran->exit_code < 0
                                      ? " was ended by a signal"
                                      : " exited with status " + std::to_string(ran->exit_code);
        const std::string said = last_line(ran->stderr_bytes);
        return std::unexpected("the file does not start here: " + asked + ended +
                               (said.empty() ? "" : ": " + in_quotes(said)));
    }
    const std::string expected = std::string(kReleaseProgram) + " " + std::string(version);
    if (ran->stdout_bytes != expected + "\n") {
        std::string_view said = ran->stdout_bytes;
        if (said.ends_with('\n')) said.remove_suffix(1);
        return std::unexpected("the file's " + std::string(kVersionOption) + " says " +
                               in_quotes(said.substr(0, 200)) + ", not " + in_quotes(expected));
    }
    return {};
}

}  // namespace

const json::Table<ProgressData>& json_table(json::Tag<ProgressData>) {
    // Never destroyed: detached threads may still write events while the process exits.
    static const auto& table = *new json::Table<ProgressData>(
        "UpdateProgressData",
        {
            json::field("contentLength", &ProgressData::content_length, json::kLeftOutWhenNone),
            json::field("chunkLength", &ProgressData::chunk_length, json::kLeftOutWhenNone),
        });
    return table;
}

const json::Table<ProgressEvent>& json_table(json::Tag<ProgressEvent>) {
    static const auto& table = *new json::Table<ProgressEvent>(
        "UpdateProgress", {
                              json::field("event", &ProgressEvent::event),
                              json::field("data", &ProgressEvent::data),
                          });
    return table;
}

std::expected<void, std::string> check_installable(const std::filesystem::path& executable) {
    const auto refused = [](std::string why) {
        return std::unexpected("update cannot be installed: " + why);
    };
    const std::filesystem::path folder = executable.parent_path();
    struct stat dir {};
    // The mode bits bind root too; the system's own answer adds what they do not show (a
    // read-only mount), for the effective identity that the rename will have.
    if (::stat(folder.c_str(), &dir) != 0 || !mode_lets_us_write(dir) ||
        ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return refused(folder.string() + " is not writable");
    struct stat old {};
    if (::lstat(executable.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        // The new file takes the old one's owner and group: only root gives a file away.
        const bool root = ::geteuid() == 0;
        if (!root && old.st_uid != ::geteuid())
            return refused(executable.string() + " belongs to another user");
        if (!root && !in_our_groups(old.st_gid))
            return refused(executable.string() + "'s group is not one of this user's");
    }
    return {};
}

std::expected<Signature, std::string> check_before_download(
    const ReleaseBuild& build, const PublicKey& key, const std::filesystem::path& executable) {
    if (auto installable = check_installable(executable); !installable)
        return std::unexpected(std::move(installable.error()));
    const auto unverified = [](std::string why) {
        return std::unexpected("update verification: " + why);
    };
    auto signature = read_signature(build.signature);
    if (!signature) return unverified(signature.error());
    if (auto signer = check_signer(key, *signature); !signer) return unverified(signer.error());
    // The comment is signed with the signature: it binds the file to the one release it was made
    // for, so an older signed build cannot pass for a newer version, nor one for another machine.
    if (auto release =
            check_signed_release(signature->trusted_comment, build.version, build.platform);
        !release)
        return unverified(release.error());
    return signature;
}

std::expected<void, std::string> download_and_install(const ReleaseBuild& build,
                                                      const PublicKey& key,
                                                      const std::filesystem::path& executable,
                                                      const TransportOptions& transport,
                                                      events::EventSink& sink,
                                                      std::chrono::milliseconds start_timeout) {
    auto signature = check_before_download(build, key, executable);
    if (!signature) return std::unexpected(std::move(signature.error()));
    const auto unverified = [](std::string why) {
        return std::unexpected("update verification: " + why);
    };

    // Nobody's to run until verified; the writer guard is held only to put it in place, where it
    // takes the old executable's owner, group and mode.
    auto file = AtomicFile::create(executable,
                                   {.mode = 0600, .hold_only_to_commit = true, .as_target = true});
    if (!file) return std::unexpected("update download: " + file.error().cause);
    DownloadReceiver receiver(*file, sink);
    if (auto fetched = https_get(build.url, transport, receiver); !fetched)
        return std::unexpected("update download: " + fetched.error());
    receiver.finish();

    Verifier verifier(std::move(*signature));
    std::uint64_t size = 0;
    auto read = file->read_back([&](std::string_view piece) {
        verifier.update(piece);
        size += piece.size();
    });
    if (!read) return std::unexpected("update download: " + read.error());
    if (auto verified = verifier.finish(key); !verified) return unverified(verified.error());

    // A file that cannot start here would take the place of one that can, and nothing could then
    // start to update it back. The file is read first, so that nothing of one the system would
    // refuse ever runs; then it runs, for what only a start tells.
    auto here = running_executable_format();
    if (!here) return unverified(here.error());
    const FileBytes bytes{.size = size, .read = [&](std::uint64_t offset, std::size_t length) {
                              return file->read_at(offset, length);
                          }};
    if (auto starts = check_starts_here(bytes, *here); !starts) return unverified(starts.error());
    if (auto ended = file->end_writing(0700); !ended)
        return std::unexpected("update install: " + ended.error().cause);
    if (auto answers = check_answers_version(file->temporary_path(), build.version, start_timeout);
        !answers)
        return unverified(answers.error());

    if (auto committed = file->commit(0755); !committed)
        return std::unexpected("update install: " + committed.error().cause);
    return {};
}

}  // namespace brindle::platform::updater
