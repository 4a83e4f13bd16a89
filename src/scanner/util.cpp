#include "scanner/util.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "dev_stores/entry_path.hpp"
#include "paths/components.hpp"
#include "paths/text.hpp"
#include "platform/clock.hpp"
#include "platform/dir_walker.hpp"
#include "platform/file_stat.hpp"
#include "power/mach_cpu.hpp"
#include "text/trim.hpp"
#include "walk_index/walk_index.hpp"

namespace brindle::scanner::util {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kCheckEvery = 64;
constexpr float kBusyPercent = 50.0f;
constexpr std::chrono::milliseconds kBusyPause{30};

}  // namespace

fs::path expand_path(std::string_view text, const fs::path& home) {
    const std::string_view trimmed = text::trim_white_space(text);
    if (trimmed == "~") return home;
    if (trimmed.starts_with("~/")) return home / fs::path(trimmed.substr(2));
    return fs::path(trimmed);
}

fs::path canonical_or_same(const fs::path& path) {
    return platform::real_path(path).value_or(path);
}

ExcludeList::ExcludeList(std::span<const std::string> excludes, const fs::path& home) {
    for (const std::string& entry : excludes) {
        if (text::trim_white_space(entry).empty()) continue;
        bases_.push_back(
            dev_stores::entry_path_string(canonical_or_same(expand_path(entry, home)).native()));
    }
}

bool ExcludeList::contains(const fs::path& path) const {
    if (bases_.empty()) return false;
    return contains_canonical(canonical_or_same(path).native());
}

bool ExcludeList::contains_walked(std::string_view canonical_root, std::string_view rel,
                                  bool is_root, std::string& scratch) const {
    if (empty()) return false;
    if (is_root) {
        if (canonical_root.size() > 1) canonical_root.remove_suffix(1);
        return contains_canonical(canonical_root);
    }
    scratch.assign(canonical_root);
    scratch.append(rel);
    return contains_canonical(scratch);
}

bool ExcludeList::contains_canonical(std::string_view canonical_native) const {
    if (bases_.empty()) return false;
    std::string storage;
    const std::string_view text = dev_stores::entry_path_view(canonical_native, storage);
    for (const std::string& base : bases_)
        if (paths::text_at_or_under(text, base)) return true;
    return false;
}

bool is_excluded(const fs::path& path, std::span<const std::string> excludes,
                 const fs::path& home) {
    return ExcludeList(excludes, home).contains(path);
}

std::vector<std::string> ExcludeList::bases_below(std::string_view canonical_root) const {
    std::vector<std::string> below;
    for (const std::string& base : bases_)
        if (base.size() > canonical_root.size() && base.starts_with(canonical_root))
            below.push_back(base.substr(canonical_root.size()));
    return below;
}

NeverTouchTest::NeverTouchTest(const fs::path& home) {
    std::string home_text = dev_stores::entry_path_string(home.native());
    while (!home_text.empty() && home_text.back() == '/') home_text.pop_back();
    starts_ = {"/System",
               "/usr",
               "/bin",
               "/sbin",
               "/etc",
               "/Library",
               home_text + "/Library/Keychains",
               home_text + "/Library/Passwords"};
    // Longest first, so that a test below a folder stops at the first one the folder covers.
    std::ranges::stable_sort(starts_, std::ranges::greater{}, &std::string::size);
}

bool NeverTouchTest::matches(std::string_view native) const {
    std::string storage;
    return matches_text(dev_stores::entry_path_view(native, storage), 0);
}

bool NeverTouchTest::matches_below(std::string_view text, std::size_t parent_size) const {
    return matches_text(text, parent_size);
}

// A match lying wholly within the first `parent_size` bytes would have matched the folder.
bool NeverTouchTest::matches_text(std::string_view text, std::size_t parent_size) const {
    // Each inside path starts with "/.", which no other part of it holds.
    const std::size_t from = parent_size >= kLongestInside ? parent_size - kLongestInside + 1 : 0;
    for (std::size_t at = from; at + 1 < text.size(); ++at) {
        if (text[at] != '/' || text[at + 1] != '.') continue;
        for (std::string_view inside : kInside)
            if (text.substr(at).starts_with(inside)) return true;
    }
    for (const std::string& start : starts_) {
        if (start.size() <= parent_size) break;
        if (text.starts_with(start)) return true;
    }
    return false;
}

BlockedFolders::BlockedFolders(std::string_view root, std::span<const fs::path> folders) {
    const auto root_parts = paths::components(root);
    for (const fs::path& blocked : folders) {
        const auto parts = paths::components(blocked.native());
        if (parts.size() <= root_parts.size()) {
            if (std::equal(parts.begin(), parts.end(), root_parts.begin())) {
                folders_.push_back({true, 0, {}});
                depths_ |= 1;
            }
            continue;
        }
        if (!std::equal(root_parts.begin(), root_parts.end(), parts.begin())) continue;
        Folder folder;
        folder.depth = parts.size() - root_parts.size();
        for (std::size_t i = root_parts.size(); i < parts.size(); ++i) {
            if (!folder.rel.empty()) folder.rel.push_back('/');
            folder.rel.append(parts[i]);
        }
        depths_ |= std::uint64_t{1} << std::min<std::size_t>(folder.depth, 63);
        folders_.push_back(std::move(folder));
    }
}

bool BlockedFolders::blocks_at(int depth, std::string_view rel) const {
    for (const Folder& folder : folders_) {
        if (folder.covers_root
                ? depth == 0
                : static_cast<std::size_t>(depth) == folder.depth && rel == folder.rel)
            return true;
    }
    return false;
}

bool is_never_touch_scan_path(const fs::path& home, const fs::path& path) {
    return NeverTouchTest(home).matches(path.native());
}

bool path_touches_any(const fs::path& path, std::span<const fs::path> roots) {
    for (const fs::path& root : roots) {
        if (paths::is_within(path.native(), root.native()) ||
            paths::is_within(root.native(), path.native()))
            return true;
    }
    return false;
}

std::expected<std::int64_t, std::string> file_mtime_unix(const fs::path& path) {
    auto st = platform::file_stat(path, true);
    if (!st) return std::unexpected(st.error());
    return st->mtime_sec < 0 ? 0 : st->mtime_sec;
}

std::expected<std::int64_t, std::string> file_age_days(const fs::path& path) {
    auto mtime = file_mtime_unix(path);
    if (!mtime) return mtime;
    return (platform::now_unix_seconds() - *mtime) / 86400;
}

bool walk_error_lasts(int error) {
    return error == EACCES || error == EPERM || error == ENOENT || error == ENOTDIR;
}

DirSize dir_size_cached(const fs::path& path, const std::atomic<bool>* cancel,
                        const walk_index::WalkIndex* index,
                        const std::function<float()>& cpu_load) {
    DirSize result;
    if (index != nullptr && index->dir_unchanged(walk_index::Walk::DevCache, path.native())) {
        if (auto size = index->cached_size(walk_index::Walk::DevCache, path.native())) {
            result.bytes = *size;
            return result;
        }
    }
    return dir_size_walked(path, {}, cancel, cpu_load);
}

DirSize dir_size_walked(const fs::path& root, const platform::WalkOptions& options,
                        const std::atomic<bool>* cancel, const std::function<float()>& cpu_load,
                        std::optional<std::int64_t> changed_since) {
    DirSize result;
    platform::DirWalker walker(root, options);
    while (const platform::WalkEntry* entry = walker.next()) {
        if (entry->kind == platform::EntryKind::Unreadable) {
            // Without descriptors the rest of the tree goes unmeasured: not a size to report.
            if (entry->error == EMFILE || entry->error == ENFILE) {
                result.cut_short = true;
                return result;
            }
            continue;
        }
        if (++result.entries % kCheckEvery == 0) {
            if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
                result.cancelled = true;
                result.cut_short = true;
                return result;
            }
            const float load = cpu_load ? cpu_load() : power::mach_cpu::system_cpu_usage_pct();
            if (load >= kBusyPercent) {
                ++result.pauses;
                std::this_thread::sleep_for(kBusyPause);
            }
        }
        if (changed_since) {
            const auto st = walker.stat();
            if (!st || st->ctime_ns > *changed_since) {
                result.changed = true;
                return result;
            }
        }
        if (entry->kind == platform::EntryKind::File) {
            if (auto st = walker.stat()) result.bytes += st->size;
        }
    }
    return result;
}

}  // namespace brindle::scanner::util
