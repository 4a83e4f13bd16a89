#include "platform/updater/install.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "platform/atomic_file.hpp"
#include "platform/updater/executable_format.hpp"
#include "platform/updater/release.hpp"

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

std::expected<void, std::string> check_installable(const std::filesystem::path& folder) {
    // The effective identity decides, as it will for the rename.
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return std::unexpected("update cannot be installed: " + folder.string() +
                               " is not writable");
    return {};
}

std::expected<Signature, std::string> check_before_download(
    const ReleaseBuild& build, const PublicKey& key, const std::filesystem::path& executable) {
    if (auto installable = check_installable(executable.parent_path()); !installable)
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
                                                      events::EventSink& sink) {
    auto signature = check_before_download(build, key, executable);
    if (!signature) return std::unexpected(std::move(signature.error()));
    const auto unverified = [](std::string why) {
        return std::unexpected("update verification: " + why);
    };

    // Not executable until verified; the writer guard is held only to put it in place.
    auto file = AtomicFile::create(executable, {.mode = 0600, .hold_only_to_commit = true});
    if (!file) return std::unexpected("update download: " + file.error().cause);
    DownloadReceiver receiver(*file, sink);
    if (auto fetched = https_get(build.url, transport, receiver); !fetched)
        return std::unexpected("update download: " + fetched.error());
    receiver.finish();

    Verifier verifier(std::move(*signature));
    std::string head;
    auto read = file->read_back([&](std::string_view piece) {
        verifier.update(piece);
        if (head.size() < kExecutableHeadBytes)
            head.append(piece.substr(0, kExecutableHeadBytes - head.size()));
    });
    if (!read) return std::unexpected("update download: " + read.error());
    if (auto verified = verifier.finish(key); !verified) return unverified(verified.error());

    // A file this machine cannot run would take the place of one it can, and nothing could then
    // start to update it back.
    auto here = running_executable_format();
    if (!here) return unverified(here.error());
    if (auto runs = check_runs_here(head, *here); !runs) return unverified(runs.error());

    if (auto committed = file->commit(0755); !committed)
        return std::unexpected("update install: " + committed.error().cause);
    return {};
}

}  // namespace brindle::platform::updater
