#include "cleaner/permanent.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "cleaner/path_checks.hpp"
#include "paths/components.hpp"
#include "paths/text.hpp"
#include "platform/dir_listing.hpp"
#include "platform/fd.hpp"
#include "platform/file_stat.hpp"
#include "platform/remove_tree.hpp"
#include "platform/stat_convert.hpp"
#include "scanner/util.hpp"
#include "text/lossy.hpp"

namespace brindle::cleaner::permanent {
namespace {

// `path_size_at` (a link counting its own length, or with `link_counts` false nothing), or with
// `changed_since` none when the entry or anything below it changed after that time (or vanished
// while it was looked at). With `is_link`, whether the entry is a symbolic link, from the same
// look.
std::optional<std::uint64_t> size_at(int dir_fd, const std::string& name,
                                     std::optional<std::int64_t> changed_since,
                                     bool link_counts = true, bool* is_link = nullptr) {
    if (platform::system_path(name) == nullptr) return 0;
    struct stat st {};
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    if (is_link != nullptr) *is_link = S_ISLNK(st.st_mode);
    if (changed_since && platform::to_file_stat(st).ctime_ns > *changed_since) return std::nullopt;
    // Only the link goes, so only the link counts.
    if (S_ISLNK(st.st_mode)) return link_counts ? static_cast<std::uint64_t>(st.st_size) : 0;
    // A mount point is not removed, so nothing of it is freed: a file bound there from another
    // volume as much as a folder.
    if (platform::is_mount_point(dir_fd, name)) return 0;
    platform::WalkOptions options;
    options.follow_root_link = false;
    options.one_file_system = true;
    options.root_dir_fd = dir_fd;
    const auto measured = scanner::util::dir_size_walked(name, options, nullptr, {}, changed_since);
    if (measured.changed) return std::nullopt;
    return measured.bytes;
}

// The text of a removal of `name` (shown as `shown`) that failed as `failure` says.
std::string failure_text(const platform::RemoveFailure& failure, const std::string& name,
                         std::string_view shown) {
    std::string text = platform::os_error_text(failure.error);
    if (failure.path.size() > name.size() && failure.path.starts_with(name)) {
        const std::string_view below = std::string_view(failure.path).substr(name.size());
        text = std::string(kStoppedBelowText) +
               std::string(paths::without_trailing_separators(shown)) + text::lossy_utf8(below) +
               ": " + text;
    }
    return text;
}

// The path of the entry `name` of the folder shown as `folder`, as the texts give it.
std::string entry_shown(std::string_view folder, const std::string& name) {
    return std::string(paths::without_trailing_separators(folder)) + "/" + name;
}

// What the entries of a folder emptied in place measure: those changed since the target was
// measured are not counted.
std::uint64_t contents_size(int folder_fd, const DeleteTarget& target) {
    auto judged = judge_contents(folder_fd, target);
    if (!judged) return 0;
    std::uint64_t size = 0;
    for (const JudgedEntry& entry : *judged) size += entry.size.value_or(0);
    return size;
}

std::expected<std::uint64_t, std::string> measure_contents(const DeleteTarget& target) {
    auto folder = open_seen_folder(target);
    if (!folder) {
        if (folder.error().changed || folder.error().link)
            return std::unexpected(folder.error().text());
        return 0;
    }
    return contents_size(folder->get(), target);
}

std::expected<std::uint64_t, ActionFailure> remove_contents(const DeleteTarget& target) {
    auto folder = open_seen_folder(target);
    if (!folder) return std::unexpected(folder.error().text());
    auto judged = judge_contents(folder->get(), target);
    if (!judged) return std::unexpected(ActionFailure{std::move(judged.error())});
    std::uint64_t freed = 0;
    std::optional<std::string> first;
    std::vector<std::string> kept;
    for (const JudgedEntry& entry : *judged) {
        if (!entry.size) {
            kept.push_back(entry.name);
            continue;
        }
        const platform::RemoveFailure failure =
            platform::remove_tree_noting_failure(folder->get(), entry.name);
        if (!entry.link) freed += failure.freed;
        // Gone since the listing: another deletion took it.
        if (failure.error == 0 || (failure.error == ENOENT && failure.path == entry.name)) continue;
        if (first) continue;
        const std::string shown = entry_shown(target.path, entry.name);
        first = failure.path == entry.name
                    ? std::string(kStoppedBelowText) + text::lossy_utf8(shown) + ": " +
                          platform::os_error_text(failure.error)
                    : failure_text(failure, entry.name, shown);
    }
    if (first) return std::unexpected(ActionFailure{std::move(*first), freed});
    if (!kept.empty()) return std::unexpected(ActionFailure{kept_text(target, kept), freed});
    return freed;
}

}  // namespace

std::optional<std::uint64_t> entry_size(int dir_fd, const std::string& name,
                                        const DeleteTarget& target) {
    return size_at(dir_fd, name, target.measured_at, /*link_counts=*/false);
}

std::expected<std::vector<JudgedEntry>, std::string> judge_contents(int folder_fd,
                                                                    const DeleteTarget& target) {
    auto names = platform::entry_names(folder_fd);
    if (!names) return std::unexpected(std::move(names.error()));
    std::vector<JudgedEntry> judged;
    judged.reserve(names->size());
    for (std::string& name : *names) {
        bool link = false;
        auto size = size_at(folder_fd, name, target.measured_at, /*link_counts=*/false, &link);
        judged.push_back({std::move(name), size, link});
    }
    return judged;
}

std::string kept_text(const DeleteTarget& target, std::span<const std::string> names) {
    std::string text(kKeptText);
    const std::size_t named = names.size() > kKeptNamed + 1 ? kKeptNamed : names.size();
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += text::lossy_utf8(entry_shown(target.path, names[i]));
    }
    if (named < names.size()) text += " and " + std::to_string(names.size() - named) + " more";
    return text + std::string(kKeptReason);
}

std::uint64_t content_size_at(int dir_fd, const std::string& name) {
    return size_at(dir_fd, name, std::nullopt, /*link_counts=*/false).value_or(0);
}

std::uint64_t path_size_at(int dir_fd, const std::string& name) {
    return size_at(dir_fd, name, std::nullopt).value_or(0);
}

std::optional<std::uint64_t> path_size(const std::filesystem::path& path, const std::string& root) {
    const std::string text = path.native();
    const auto targets = checked_targets(std::span<const std::string>(&text, 1),
                                         std::span<const std::string>(&root, 1));
    const DeleteTarget& target = targets.front();
    if (target.refusal) return std::nullopt;
    if (target.contents_only) {
        auto folder = open_seen_folder(target);
        if (!folder) return std::nullopt;
        return contents_size(folder->get(), target);
    }
    auto parent = open_seen_parent(target);
    if (!parent) return std::nullopt;
    return path_size_at(parent->get(), target.name);
}

std::expected<std::uint64_t, std::string> measure_target(const DeleteTarget& target) {
    if (target.contents_only) return measure_contents(target);
    auto parent = open_seen_parent(target);
    if (!parent) {
        if (parent.error().changed || parent.error().link)
            return std::unexpected(parent.error().text());
        // Gone already: its removal fails with the system's text.
        return 0;
    }
    return path_size_at(parent->get(), target.name);
}

std::expected<std::uint64_t, ActionFailure> remove_entry(int dir_fd, const std::string& name,
                                                         std::string_view shown) {
    const platform::RemoveFailure failure = platform::remove_tree_noting_failure(dir_fd, name);
    if (failure.error == 0) return failure.freed;
    return std::unexpected(ActionFailure{failure_text(failure, name, shown), failure.freed});
}

std::expected<std::uint64_t, ActionFailure> remove_target(const DeleteTarget& target) {
    if (target.contents_only) return remove_contents(target);
    auto parent = open_seen_parent(target);
    if (!parent) return std::unexpected(parent.error().text());
    return remove_entry(parent->get(), target.name, target.path);
}

models::DeleteResult delete_targets_permanently(const std::vector<DeleteTarget>& targets,
                                                bool dry_run, events::EventSink& sink) {
    return run_deletion_loop(
        targets, dry_run, sink, measure_target,
        [](const DeleteTarget& target, std::uint64_t) { return remove_target(target); });
}

models::DeleteResult delete_paths_permanently(const std::vector<std::string>& paths, bool dry_run,
                                              events::EventSink& sink) {
    return delete_targets_permanently(checked_targets(paths), dry_run, sink);
}

models::DeleteResult delete_paths_permanently(
    const std::vector<std::string>& paths, const std::vector<std::string>& roots, bool dry_run,
    events::EventSink& sink, const std::vector<std::optional<std::int64_t>>& measured_at) {
    return delete_targets_permanently(checked_targets(paths, roots, measured_at), dry_run, sink);
}

}  // namespace brindle::cleaner::permanent
