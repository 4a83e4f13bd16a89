#include "dev_stores/cache.hpp"

#include <array>
#include <mutex>
#include <utility>

#include "dev_stores/policy.hpp"
#include "models/tables.hpp"
#include "paths/app_data_dir.hpp"
#include "paths/text.hpp"
#include "platform/atomic_file.hpp"
#include "platform/clock.hpp"
#include "platform/file_stat.hpp"
#include "platform/files.hpp"
#include "text/lossy.hpp"

namespace brindle::dev_stores::cache {

const json::Table<RootCache>& json_table(json::Tag<RootCache>) {
    static const auto& table = *new json::Table<RootCache>(
        "RootCache", {
                         json::field("scannedAt", &RootCache::scanned_at),
                         json::field("entries", &RootCache::entries),
                         json::field("truncated", &RootCache::truncated, json::kMayBeAbsent),
                         json::field("hiddenRemove", &RootCache::hidden_remove, json::kMayBeAbsent),
                     });
    return table;
}

const json::Table<KindCache>& json_table(json::Tag<KindCache>) {
    static const auto& table =
        *new json::Table<KindCache>("KindCache", {
                                                     json::field("version", &KindCache::version),
                                                     json::field("roots", &KindCache::roots),
                                                 });
    return table;
}

const json::Table<FolderCache>& json_table(json::Tag<FolderCache>) {
    static const auto& table = *new json::Table<FolderCache>(
        "FolderCache", {
                           json::field("scannedAt", &FolderCache::scanned_at),
                           json::field("listing", &FolderCache::listing),
                       });
    return table;
}

const json::Table<FolderStore>& json_table(json::Tag<FolderStore>) {
    static const auto& table = *new json::Table<FolderStore>(
        "FolderStore", {
                           json::field("version", &FolderStore::version),
                           json::field("folders", &FolderStore::folders),
                       });
    return table;
}

namespace {

namespace fs = std::filesystem;

using Status = std::expected<void, std::string>;

constexpr std::string_view kReadError = "read store cache: ";
constexpr std::string_view kCreateDirError = "create store cache dir: ";
constexpr std::string_view kOpenError = "open store cache: ";
constexpr std::string_view kWriteError = "write store cache: ";

// One lock per cache file. Order: a kind's lock, then the folders lock; never the reverse.
std::mutex& kind_lock(models::StoreKind kind) {
    static std::array<std::mutex, models::kAllStoreKinds.size()> locks;
    return locks[static_cast<std::size_t>(kind)];
}

std::mutex& folders_lock() {
    static std::mutex lock;
    return lock;
}

std::expected<fs::path, std::string> dev_stores_dir(
    const std::optional<fs::path>& data_dir = std::nullopt) {
    if (data_dir) return *data_dir / "dev-stores";
    auto data = paths::app_data_dir();
    if (!data) return std::unexpected(std::move(data.error()));
    return *data / "dev-stores";
}

std::expected<fs::path, std::string> kind_path_in(const std::optional<fs::path>& data_dir,
                                                  models::StoreKind kind) {
    auto dir = dev_stores_dir(data_dir);
    if (!dir) return std::unexpected(std::move(dir.error()));
    return *dir / (std::string(models::name(kind)) + ".json");
}

// The file's record, or an empty one when the file is missing, something other than a file
// holds its name (a folder, a pipe: never waited on) or its content does not parse as a
// version-4 record. A torn or foreign write (bytes that are not UTF-8 included) must not lock
// the cache for good, so it only costs the cached values.
// A path given twice in `roots` or `folders` keeps its last value: the map codec reads them so.
template <class Record>
std::expected<Record, std::string> read_file_locked(const fs::path& path) {
    if (!platform::file_stat(path, true)) return Record{};
    auto content = platform::read_regular_file(path);
    if (!content) return std::unexpected(std::string(kReadError) + content.error());
    if (!*content || !text::is_valid_utf8(**content)) return Record{};
    auto parsed = json::read_text<Record>(**content);
    if (!parsed || parsed->version != kVersion) return Record{};
    return std::move(*parsed);
}

// Writes `record` to `path`, a file in the `dev-stores` folder of a data directory, neither
// folder followed when it is a link. A folder in the file's place cannot be replaced without
// taking what it holds: the cache is out of use while it is there (it reads as empty), so the
// write is left out rather than failing the listing or inventory it would have kept.
template <class Record>
Status write_file_locked(const fs::path& path, const Record& record) {
    const fs::path cache_dir = path.parent_path();
    auto folder = paths::make_data_folder(cache_dir.parent_path(), cache_dir.filename().native());
    if (!folder) return std::unexpected(std::string(kCreateDirError) + folder.error());
    const std::string name = path.filename().native();
    if (const auto held = platform::entry_stat(folder->get(), name);
        held && held->type == platform::FileType::Directory)
        return {};
    // The writer never fails: texts that are not UTF-8 are written lossily.
    const std::string bytes = json::write(record);
    auto written = platform::write_file_atomic(*folder, name, bytes);
    if (!written) {
        const auto& failure = written.error();
        const std::string_view prefix =
            failure.step == platform::WriteFailure::Step::Open ? kOpenError : kWriteError;
        return std::unexpected(std::string(prefix) + failure.cause);
    }
    return {};
}

std::expected<KindCache, std::string> read_kind_locked(
    models::StoreKind kind, const std::optional<fs::path>& data_dir = std::nullopt) {
    auto path = kind_path_in(data_dir, kind);
    if (!path) return std::unexpected(std::move(path.error()));
    return read_file_locked<KindCache>(*path);
}

Status write_kind_locked(models::StoreKind kind, const KindCache& cache,
                         const std::optional<fs::path>& data_dir = std::nullopt) {
    auto path = kind_path_in(data_dir, kind);
    if (!path) return std::unexpected(std::move(path.error()));
    return write_file_locked(*path, cache);
}

std::expected<FolderStore, std::string> read_folders_locked() {
    auto path = folders_path();
    if (!path) return std::unexpected(std::move(path.error()));
    return read_file_locked<FolderStore>(*path);
}

Status write_folders_locked(const FolderStore& store) {
    auto path = folders_path();
    if (!path) return std::unexpected(std::move(path.error()));
    return write_file_locked(*path, store);
}

// Requires: the folders lock is held.
Status invalidate_locked(std::span<const std::string> changed) {
    auto store = read_folders_locked();
    if (!store) return std::unexpected(std::move(store.error()));
    std::erase_if(store->folders, [&](const auto& folder) {
        const std::string& key = folder.first;
        for (const std::string& path : changed) {
            if (paths::text_at_or_under(key, path) || paths::text_at_or_under(path, key))
                return true;
        }
        return false;
    });
    return write_folders_locked(*store);
}

}  // namespace

std::expected<fs::path, std::string> kind_path(models::StoreKind kind) {
    return kind_path_in(std::nullopt, kind);
}

std::expected<fs::path, std::string> folders_path() {
    auto dir = dev_stores_dir();
    if (!dir) return std::unexpected(std::move(dir.error()));
    return *dir / "folders.json";
}

std::expected<KindCache, std::string> read_kind(models::StoreKind kind) {
    std::lock_guard lock(kind_lock(kind));
    return read_kind_locked(kind);
}

Status write_kind(models::StoreKind kind, const KindCache& cache) {
    std::lock_guard lock(kind_lock(kind));
    return write_kind_locked(kind, cache);
}

std::expected<FolderStore, std::string> read_folders() {
    std::lock_guard lock(folders_lock());
    return read_folders_locked();
}

Status write_json(const fs::path& path, const FolderStore& store) {
    std::lock_guard lock(folders_lock());
    return write_file_locked(path, store);
}

std::expected<std::optional<models::StoreEntriesResult>, std::string> load_result(
    models::StoreKind kind, std::string_view root_key) {
    auto cache = read_kind(kind);
    if (!cache) return std::unexpected(std::move(cache.error()));
    auto found = cache->roots.find(std::string(root_key));
    if (found == cache->roots.end()) return std::nullopt;
    RootCache& root = found->second;
    return models::StoreEntriesResult{std::move(root.entries), root.truncated, root.hidden_remove};
}

Status save_result(models::StoreKind kind, std::string_view root_key,
                   const models::StoreEntriesResult& result,
                   const std::optional<fs::path>& data_dir) {
    std::lock_guard lock(kind_lock(kind));
    auto cache = read_kind_locked(kind, data_dir);
    if (!cache) return std::unexpected(std::move(cache.error()));
    cache->version = kVersion;
    cache->roots.insert_or_assign(std::string(root_key),
                                  RootCache{platform::now_unix_seconds(), result.entries,
                                            result.truncated, result.hidden_remove});
    return write_kind_locked(kind, *cache, data_dir);
}

Status clear_root(models::StoreKind kind, std::string_view root_key) {
    std::lock_guard lock(kind_lock(kind));
    auto cache = read_kind_locked(kind);
    if (!cache) return std::unexpected(std::move(cache.error()));
    cache->roots.erase(std::string(root_key));
    if (auto written = write_kind_locked(kind, *cache); !written) return written;
    std::lock_guard folders(folders_lock());
    const std::string keys[] = {std::string(root_key)};
    return invalidate_locked(keys);
}

std::expected<std::vector<models::StoreEntry>, std::string> remove_paths(
    models::StoreKind kind, std::string_view root_key, std::span<const std::string> deleted_paths) {
    std::lock_guard lock(kind_lock(kind));
    auto cache = read_kind_locked(kind);
    if (!cache) return std::unexpected(std::move(cache.error()));
    auto found = cache->roots.find(std::string(root_key));
    if (found == cache->roots.end()) return std::vector<models::StoreEntry>{};
    std::erase_if(found->second.entries, [&](const models::StoreEntry& entry) {
        for (const std::string& deleted : deleted_paths) {
            if (paths::text_at_or_under(entry.path, deleted)) return true;
        }
        return false;
    });
    std::vector<models::StoreEntry> remaining = found->second.entries;
    if (auto written = write_kind_locked(kind, *cache); !written) {
        return std::unexpected(std::move(written.error()));
    }
    std::lock_guard folders(folders_lock());
    if (auto invalidated = invalidate_locked(deleted_paths); !invalidated) {
        return std::unexpected(std::move(invalidated.error()));
    }
    return remaining;
}

std::expected<std::optional<models::FolderListing>, std::string> load_folder(
    std::string_view folder_key) {
    auto store = read_folders();
    if (!store) return std::unexpected(std::move(store.error()));
    auto found = store->folders.find(std::string(folder_key));
    if (found == store->folders.end()) return std::nullopt;
    return std::move(found->second.listing);
}

Status save_folder(std::string_view folder_key, const models::FolderListing& listing) {
    std::lock_guard lock(folders_lock());
    auto store = read_folders_locked();
    if (!store) return std::unexpected(std::move(store.error()));
    store->version = kVersion;
    store->folders.insert_or_assign(std::string(folder_key),
                                    FolderCache{platform::now_unix_seconds(), listing});
    return write_folders_locked(*store);
}

std::expected<std::vector<std::string>, std::string> cached_folder_paths() {
    auto store = read_folders();
    if (!store) return std::unexpected(std::move(store.error()));
    std::vector<std::string> keys;
    keys.reserve(store->folders.size());
    for (const auto& folder : store->folders) keys.push_back(folder.first);
    return keys;
}

Status invalidate_folders_for(std::span<const std::string> paths) {
    std::lock_guard lock(folders_lock());
    return invalidate_locked(paths);
}

}  // namespace brindle::dev_stores::cache
