#include "walk_index/walk_index.hpp"

#include <ranges>

#include "dev_stores/entry_path.hpp"
#include "platform/file_stat.hpp"

namespace brindle::walk_index {
namespace {

std::optional<std::int64_t> dir_mtime(std::string_view native_path) {
    auto st = platform::file_stat(std::string(native_path).c_str(), true);
    if (!st) return std::nullopt;
    return st->mtime_sec < 0 ? 0 : st->mtime_sec;
}

}  // namespace

std::string WalkIndex::key(std::string_view native_path) {
    return dev_stores::entry_path_string(native_path);
}

void WalkIndex::store(Walk walk, std::string key, DirMeta meta) {
    DirMap& map = dirs_of(walk);
    auto it = map.find(key);
    if (journaling_) {
        journal_.push_back(
            Change{walk, key, it == map.end() ? std::nullopt : std::optional(it->second)});
    }
    if (it == map.end())
        map.emplace(std::move(key), meta);
    else
        it->second = meta;
}

void WalkIndex::record_dir(Walk walk, std::string_view native_path,
                           std::optional<std::uint64_t> size) {
    const auto mtime = dir_mtime(native_path);
    if (!mtime) return;
    std::string k = key(native_path);
    if (!size) {
        const DirMap& map = dirs_of(walk);
        // A size measured before the directory changed no longer describes it.
        if (auto it = map.find(k); it != map.end() && it->second.mtime == *mtime)
            size = it->second.size;
    }
    store(walk, std::move(k), DirMeta{*mtime, size});
}

bool WalkIndex::dir_unchanged(Walk walk, std::string_view native_path) const {
    const DirMap& map = dirs(walk);
    auto it = map.find(key(native_path));
    if (it == map.end()) return false;
    const auto mtime = dir_mtime(native_path);
    return mtime && *mtime == it->second.mtime;
}

std::optional<std::uint64_t> WalkIndex::cached_size(Walk walk, std::string_view native_path) const {
    const DirMap& map = dirs(walk);
    auto it = map.find(key(native_path));
    if (it == map.end()) return std::nullopt;
    return it->second.size;
}

void WalkIndex::record_dir_mtime(Walk walk, std::string_view native_path, std::int64_t mtime_sec,
                                 std::optional<std::uint64_t> size) {
    const std::int64_t mtime = mtime_sec < 0 ? 0 : mtime_sec;
    std::string storage;
    const std::string_view k = dev_stores::entry_path_view(native_path, storage);
    DirMap& map = dirs_of(walk);
    auto it = map.find(k);
    // A size measured before the directory changed no longer describes it.
    if (!size && it != map.end() && it->second.mtime == mtime) size = it->second.size;
    if (it != map.end() && !journaling_) {
        it->second = DirMeta{mtime, size};
        return;
    }
    store(walk, std::string(k), DirMeta{mtime, size});
}

bool WalkIndex::dir_unchanged_mtime(Walk walk, std::string_view native_path,
                                    std::int64_t mtime_sec) const {
    std::string storage;
    const DirMap& map = dirs(walk);
    auto it = map.find(dev_stores::entry_path_view(native_path, storage));
    return it != map.end() && it->second.mtime == (mtime_sec < 0 ? 0 : mtime_sec);
}

void WalkIndex::set_record(Walk walk, std::string_view key, DirMeta meta) {
    store(walk, std::string(key), meta);
}

void WalkIndex::checkpoint() {
    journal_.clear();
    journaling_ = true;
}

void WalkIndex::rollback() {
    if (!journaling_) return;
    for (Change& change : journal_ | std::views::reverse) {
        DirMap& map = dirs_of(change.walk);
        if (change.before)
            map.insert_or_assign(std::move(change.key), *change.before);
        else
            map.erase(change.key);
    }
    commit();
}

void WalkIndex::commit() {
    journal_.clear();
    journal_.shrink_to_fit();
    journaling_ = false;
}

}  // namespace brindle::walk_index
