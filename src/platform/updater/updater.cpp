/*
 * Drives the updater for the command layer: reads the plugin configuration, asks the endpoint for
 * a release newer than what runs or what this process has already installed, and installs the
 * update found. Updater keeps two records under mutex_: found_, the update the last check offered,
 * and installed_, the last one installed, which raises the floor that check compares against.
 * check reads the manifest and runs every test it can before a download, then records its answer.
 * download_and_install takes found_, lets one install run at a time through installing_, and on
 * success moves the update to installed_.
 */
#include "platform/updater/updater.hpp"

#include <vector>

#include "platform/atomic_file.hpp"
#include "platform/updater/install.hpp"
#include "platform/updater/release.hpp"
#include "platform/updater/transport.hpp"
#include "platform/updater/version.hpp"

namespace brindle::platform::updater {
namespace {

// The manifest's updater entry, as far as Linux reads it.
struct PluginConfig {
    // read_plugin_config accepts exactly one endpoint; pubkey is the Base64 text that
    // read_public_key takes.
    std::vector<std::string> endpoints;
    std::string pubkey;
};

const json::Table<PluginConfig>& json_table(json::Tag<PluginConfig>) {
    // Never destroyed: detached threads may still read records while the process exits.
    static const auto& table = *new json::Table<PluginConfig>(
        "UpdaterManifest", {
                               json::field("endpoints", &PluginConfig::endpoints),
                               json::field("pubkey", &PluginConfig::pubkey),
                           });
    return table;
}

}  // namespace

// Every check runs before config is touched, so on failure config keeps its old endpoint and
// pubkey.
std::expected<void, std::string> read_plugin_config(const json::Value& updater,
                                                    UpdaterConfig& config) {
    const auto invalid = [](std::string why) {
        return std::unexpected("invalid updater configuration: " + why);
    };
    auto read = json::read<PluginConfig>(updater);
    if (!read) return invalid(read.error());
    if (read->endpoints.size() != 1) return invalid("not exactly one endpoint");
    if (!is_https_address(read->endpoints[0]))
        return invalid(read->endpoints[0] + " is not an HTTPS address");
    // Parsed only as a test; the text is stored, and check and download_and_install parse it again
    // at each use.
    if (auto key = read_public_key(read->pubkey); !key) return invalid(key.error());
    config.endpoint = std::move(read->endpoints[0]);
    config.pubkey = std::move(read->pubkey);
    return {};
}

const json::Table<UpdateRecord>& json_table(json::Tag<UpdateRecord>) {
    static const auto& table = *new json::Table<UpdateRecord>(
        "UpdateRecord", {
                            json::field("version", &UpdateRecord::version),
                            json::field("body", &UpdateRecord::body),
                        });
    return table;
}

// The timeout may be absent; run_check then uses kDefaultCheckTimeout.
const json::Table<CheckArgs>& json_table(json::Tag<CheckArgs>) {
    static const auto& table = *new json::Table<CheckArgs>(
        "CheckArgs", {
                         json::field("timeout", &CheckArgs::timeout, json::kMayBeAbsent),
                     });
    return table;
}

Updater::Updater(UpdaterConfig config) : config_(std::move(config)) {}

// Both callers hold mutex_. This stores installed_, possibly empty, as found_, so after an install
// check reports that version rather than null, and download_and_install then returns at once.
std::optional<Update> Updater::nothing_newer() {
    found_ = installed_;
    return installed_;
}

std::expected<std::optional<Update>, std::string> Updater::check(
    std::chrono::milliseconds timeout) {
    {
        std::lock_guard lock(mutex_);
        // Cleared first, so while a check runs, and after any failure, download_and_install
        // reports that nothing was found.
        found_.reset();
    }
    // A download under way in this process or another holds its file and keeps it.
    AtomicFile::remove_abandoned(config_.executable);
    const auto failed = [](std::string why) { return std::unexpected("update check: " + why); };
    auto current = parse_version(config_.current_version);
    if (!current) return failed(current.error());
    if (auto installable = check_installable(config_.executable); !installable)
        return std::unexpected(std::move(installable.error()));
    const TransportOptions transport{.ca_file = config_.ca_file,
                                     .total_timeout = timeout,
                                     .stall_timeout = {},
                                     .max_bytes = kMaxManifestBytes};
    auto body = https_get_body(config_.endpoint, transport);
    if (!body) return failed(body.error());
    auto manifest = read_release_manifest(*body);
    if (!manifest) return failed(manifest.error());
    // Dereferenced without a test because read_release_manifest has already rejected an unparsable
    // version.
    const SemanticVersion offered = *parse_version(manifest->version);
    // The floor as it stands when the answer is decided: an install may end at any moment.
    const auto at_or_below_floor = [&] {
        // installed_ comes only from a manifest that passed read_release_manifest, so it parses.
        // Example: running 1.2.0, installed 1.3.0, offered 1.3.0 gives nothing newer.
        return offered <= (installed_ ? *parse_version(installed_->version) : *current);
    };
    {
        std::lock_guard lock(mutex_);
        // The lock covers only the comparison and is released for the network work that follows.
        if (at_or_below_floor()) return nothing_newer();
    }

    const auto entry = manifest->platforms.find(config_.platform);
    if (entry == manifest->platforms.end())
        return failed("the release has no build for " + config_.platform);
    if (!is_https_address(entry->second.url))
        return failed("the build's address " + entry->second.url + " is not HTTPS");
    auto key = read_public_key(config_.pubkey);
    if (!key) return std::unexpected("update verification: " + key.error());
    const ReleaseBuild build{.version = manifest->version,
                             .platform = config_.platform,
                             .url = entry->second.url,
                             .signature = entry->second.signature};
    // Its errors are returned as they are, without the "update check: " prefix.
    if (auto takes = check_before_download(build, *key, config_.executable); !takes)
        return std::unexpected(std::move(takes.error()));
    Update update{.version = manifest->version,
                  .notes = manifest->notes,
                  .url = entry->second.url,
                  .signature = entry->second.signature};
    // Held until return, so the final comparison and the write of found_ form one step.
    std::lock_guard lock(mutex_);
    // Checked again with the update kept, in one step: an install that ended meanwhile has
    // raised the floor, and an update kept is always above it.
    if (at_or_below_floor()) return nothing_newer();
    found_ = update;
    return update;
}

std::expected<void, std::string> Updater::download_and_install(events::EventSink& sink) {
    // exchange returns the prior value, so a second concurrent caller fails at once instead of
    // waiting.
    if (installing_.exchange(true))
        return std::unexpected(std::string("an update is already being installed"));
    // Clears the flag on every return path, the early ones included.
    struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag = false; }
    } done{installing_};

    std::optional<Update> update;
    {
        std::lock_guard lock(mutex_);
        update = found_;
        // The same version is already installed, so this succeeds without a download, and repeated
        // calls do no further work.
        if (update && installed_ && update->version == installed_->version) return {};
    }
    if (!update) return std::unexpected(std::string("no update was found to install"));
    auto key = read_public_key(config_.pubkey);
    if (!key) return std::unexpected("update verification: " + key.error());
    const TransportOptions transport{.ca_file = config_.ca_file,
                                     .total_timeout = config_.download_timeout,
                                     .stall_timeout = config_.download_stall_timeout,
                                     .max_bytes = kMaxDownloadBytes};
    const ReleaseBuild build{.version = update->version,
                             .platform = config_.platform,
                             .url = update->url,
                             .signature = update->signature};
    // Runs without mutex_ held, so checks may proceed during the install.
    auto installed = updater::download_and_install(build, *key, config_.executable, transport, sink,
                                                   config_.start_timeout);
    if (installed) {
        std::lock_guard lock(mutex_);
        // Set only on success; after a failure found_ stays in place, so the install can be tried
        // again.
        installed_ = std::move(update);
        // What a check found meanwhile was measured against the old floor.
        found_.reset();
    }
    return installed;
}

std::expected<std::string, std::string> run_check(Updater& updater, std::string_view args_json) {
    auto args = json::read_text<CheckArgs>(args_json);
    if (!args) {
        return std::unexpected("command platform.updater.check: argument timeout: " + args.error());
    }
    // A timeout that is absent, zero or negative uses the default. Example: {"timeout":0} gives
    // kDefaultCheckTimeout.
    const std::chrono::milliseconds timeout = args->timeout && *args->timeout > 0
                                                  ? std::chrono::milliseconds(*args->timeout)
                                                  : kDefaultCheckTimeout;
    auto update = updater.check(timeout);
    if (!update) return std::unexpected(std::move(update.error()));
    // Nothing newer and nothing installed answers the JSON literal null.
    if (!*update) return std::string("null");
    return json::write(UpdateRecord{.version = (*update)->version, .body = (*update)->notes});
}

std::expected<std::string, std::string> run_download_and_install(Updater& updater,
                                                                 events::EventSink& sink) {
    if (auto installed = updater.download_and_install(sink); !installed)
        return std::unexpected(std::move(installed.error()));
    // A successful install answers JSON null as well.
    return std::string("null");
}

}  // namespace brindle::platform::updater
