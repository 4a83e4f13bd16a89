#pragma once

// The package-store caches on disk: one file per store kind holding the inventories of its
// roots, and `folders.json` holding the listings of the folders the user drilled into, both in
// the `dev-stores` directory of the application data directory.
//
// Nothing is held in memory: every operation reads the whole file it concerns and the ones that
// change it write it back whole, through the atomic writer. Every read and every
// read-modify-write holds a process-wide lock for its file, so concurrent callers never lose
// each other's updates. A kind's lock is always taken before the `folders.json` lock, and no lock
// is held while a folder is walked or a store is inventoried.
//
// A missing, unparsable (invalid UTF-8 included) or other-version file reads as empty, and so
// does whatever else holds a file's name (a folder, a pipe, never waited on); a file that exists
// but cannot be opened or read fails with "read store cache: " and the cause. Writes replace a
// link or a pipe in a file's place and never follow a link at the data directory or `dev-stores`;
// a folder in a file's place is left as it is, and the writes of that file with it.
// Keys are compared as exact texts, byte for byte.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/table.hpp"
#include "models/enums.hpp"
#include "models/folders.hpp"
#include "models/stores.hpp"

namespace brindle::dev_stores::cache {

// The version every cache file is written with; a file of any other reads as empty.
inline constexpr std::uint32_t kVersion = 4;

// One cached inventory: a `StoreEntriesResult` and the Unix seconds (UTC) it was saved at.
struct RootCache {
    std::int64_t scanned_at = 0;
    std::vector<models::StoreEntry> entries;
    bool truncated = false;
    std::uint64_t hidden_remove = 0;

    bool operator==(const RootCache&) const = default;
};

// A kind's file: the cached inventory of each root, by the root path's text.
struct KindCache {
    std::uint32_t version = kVersion;
    std::unordered_map<std::string, RootCache> roots;

    bool operator==(const KindCache&) const = default;
};

// One cached folder listing and the Unix seconds (UTC) it was saved at.
struct FolderCache {
    std::int64_t scanned_at = 0;
    models::FolderListing listing;

    bool operator==(const FolderCache&) const = default;
};

// `folders.json`: the cached listing of each folder, by the folder path as its caller gave it.
struct FolderStore {
    std::uint32_t version = kVersion;
    std::unordered_map<std::string, FolderCache> folders;

    bool operator==(const FolderStore&) const = default;
};

// Field tables: `truncated` and `hiddenRemove` may be absent on read; every other key is
// required. Every key is always written.
const json::Table<RootCache>& json_table(json::Tag<RootCache>);
const json::Table<KindCache>& json_table(json::Tag<KindCache>);
const json::Table<FolderCache>& json_table(json::Tag<FolderCache>);
const json::Table<FolderStore>& json_table(json::Tag<FolderStore>);

// The kind's file: the data directory's "dev-stores/<lower-case kind name>.json".
std::expected<std::filesystem::path, std::string> kind_path(models::StoreKind kind);

// The data directory's "dev-stores/folders.json".
std::expected<std::filesystem::path, std::string> folders_path();

// The kind's cache, empty (version 4, no roots) when the file is missing or unparsable. Never
// creates anything.
std::expected<KindCache, std::string> read_kind(models::StoreKind kind);

// Replaces the kind's file with `cache`, creating the directory when missing.
std::expected<void, std::string> write_kind(models::StoreKind kind, const KindCache& cache);

// The folder store, empty when the file is missing or unparsable. Never creates anything.
std::expected<FolderStore, std::string> read_folders();

// Replaces the file at `path` (always `folders_path()`) with `store`, creating its directory
// when missing.
std::expected<void, std::string> write_json(const std::filesystem::path& path,
                                            const FolderStore& store);

// The cached inventory under `root_key`, whatever its age; none when there is none. Writes
// nothing.
std::expected<std::optional<models::StoreEntriesResult>, std::string> load_result(
    models::StoreKind kind, std::string_view root_key);

// Caches `result` under `root_key` with the current time, replacing that root alone: in the
// cache of the data directory `data_dir` when one is given, else of `paths::app_data_dir`.
std::expected<void, std::string> save_result(
    models::StoreKind kind, std::string_view root_key, const models::StoreEntriesResult& result,
    const std::optional<std::filesystem::path>& data_dir = std::nullopt);

// Drops `root_key` from the kind's file (which is written even when the key was absent), then
// drops the folder listings at, under or above it.
std::expected<void, std::string> clear_root(models::StoreKind kind, std::string_view root_key);

// Removes from the root's entries those whose path equals a deleted path or starts with it
// followed by "/", keeping the order of the rest and the root's time, `truncated` and
// `hiddenRemove`; writes the kind's file, drops the folder listings the deleted paths touch and
// returns the remaining entries. For a root that is not cached: [] and nothing is written.
std::expected<std::vector<models::StoreEntry>, std::string> remove_paths(
    models::StoreKind kind, std::string_view root_key, std::span<const std::string> deleted_paths);

// The cached listing under `folder_key`, whatever its age; none when there is none. Writes
// nothing.
std::expected<std::optional<models::FolderListing>, std::string> load_folder(
    std::string_view folder_key);

// Caches `listing` under `folder_key` with the current time, replacing that folder alone.
std::expected<void, std::string> save_folder(std::string_view folder_key,
                                             const models::FolderListing& listing);

// Every cached folder key, in no defined order. Writes nothing.
std::expected<std::vector<std::string>, std::string> cached_folder_paths();

// Drops every folder key equal to one of `paths`, under one (followed by "/") or above one, then
// writes `folders.json`, also when nothing was dropped.
std::expected<void, std::string> invalidate_folders_for(std::span<const std::string> paths);

}  // namespace brindle::dev_stores::cache
