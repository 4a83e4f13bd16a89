#include "dev_stores/inventory.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "dev_stores/ids.hpp"
#include "dev_stores/policy.hpp"
#include "paths/text.hpp"
#include "platform/clock.hpp"
#include "platform/dir_listing.hpp"
#include "platform/file_stat.hpp"
#include "scanner/util.hpp"

namespace brindle::dev_stores::inventory {

namespace fs = std::filesystem;

bool exists(const fs::path& path) { return platform::file_stat(path, true).has_value(); }

bool is_directory(const fs::path& path) {
    auto stat = platform::file_stat(path, true);
    return stat && stat->type == platform::FileType::Directory;
}

models::StoreEntry build_entry(models::StoreKind kind, std::string name, const fs::path& path) {
    // An entry that is a link is measured as itself: what deleting it frees, never its target.
    const auto stat = platform::file_stat(path, /*follow_links=*/false);
    std::optional<std::int64_t> modified;
    if (stat) modified = std::max<std::int64_t>(stat->mtime_sec, 0);
    const policy::AgeJudgement judgement =
        policy::judge_age(modified, platform::now_unix_seconds());

    const bool is_dir = stat && stat->type == platform::FileType::Directory;
    std::uint64_t size = 0;
    if (is_dir)
        size = scanner::util::dir_size_cached(path).bytes;
    else if (stat)
        size = stat->size;

    models::StoreEntry entry;
    entry.path = paths::path_text(path.native());
    entry.id = ids::stable_id(kind, entry.path);
    entry.name = std::move(name);
    entry.size_bytes = size;
    entry.last_modified = modified;
    entry.verdict = judgement.verdict;
    entry.reason = policy::reason_for(judgement.verdict, judgement.days);
    entry.path_exact = paths::text_is_exact(path.native());
    entry.is_deletable = judgement.verdict != models::Verdict::Keep && entry.path_exact;
    entry.has_children = is_dir && entry.path_exact;
    return entry;
}

models::StoreEntry with_verdict(models::StoreEntry entry, models::Verdict verdict,
                                std::string reason) {
    entry.verdict = verdict;
    entry.reason = std::move(reason);
    entry.is_deletable = verdict != models::Verdict::Keep && entry.path_exact;
    return entry;
}

namespace {

// The direct children of `folder` that are directories, and with `links` also the links that
// lead to one. A folder that cannot be opened lists nothing, like a missing one.
std::vector<fs::path> subdirectories(const fs::path& folder, bool links) {
    std::vector<fs::path> dirs;
    auto children = platform::list_children(folder);
    if (!children) return dirs;
    for (auto& child : *children) {
        const bool link = child.kind == platform::EntryKind::Symlink;
        if (child.is_directory && (links || !link)) dirs.push_back(std::move(child.path));
    }
    return dirs;
}

}  // namespace

std::vector<fs::path> child_dirs(const fs::path& folder) {
    // A link is never descended: what it points at lies outside the store.
    return subdirectories(folder, /*links=*/false);
}

std::string folder_name(const fs::path& path) { return paths::name_or(path.native(), "item"); }

std::vector<models::StoreEntry> sized_entries(models::StoreKind kind,
                                              std::span<const fs::path> paths,
                                              std::string_view prefix, std::string_view suffix) {
    std::vector<models::StoreEntry> entries;
    for (const fs::path& path : paths) {
        std::string name(prefix);
        name += folder_name(path);
        name += suffix;
        models::StoreEntry entry = build_entry(kind, std::move(name), path);
        if (entry.size_bytes != 0) entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<models::StoreEntry> sized_subdir_entries(models::StoreKind kind, const fs::path& folder,
                                                     std::string_view prefix,
                                                     std::string_view suffix) {
    // A link among them is an entry of its own size (`build_entry`), never its target's.
    const std::vector<fs::path> dirs = subdirectories(folder, /*links=*/true);
    return sized_entries(kind, dirs, prefix, suffix);
}

std::vector<models::StoreEntry> children_as_entries(models::StoreKind kind,
                                                    const fs::path& folder) {
    std::vector<fs::path> child_paths;
    auto children = platform::list_children(folder);
    if (!children) return {};
    for (auto& child : *children) child_paths.push_back(std::move(child.path));
    return sized_entries(kind, child_paths);
}

}  // namespace brindle::dev_stores::inventory
