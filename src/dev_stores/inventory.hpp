#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/enums.hpp"
#include "models/stores.hpp"

namespace brindle::dev_stores::inventory {

// Whether a store folder exists: its metadata can be read with links followed, so a dangling
// link does not exist.
bool exists(const std::filesystem::path& path);

// Whether `path` is a directory with links followed.
bool is_directory(const std::filesystem::path& path);

// One entry for one file or folder: the stable id of `kind` and the path text, `name`, the
// path text, the size (a directory's by `scanner::util::dir_size_cached` without index or
// cancel flag, a file's length, 0 when unreadable), the modification time (0 before 1970, absent
// when unreadable), the age verdict and its reason (`policy::judge_age`), `is_deletable` unless
// Keep, and `has_children` for a directory; a path that is not UTF-8 (`path_exact` false) is
// neither deletable nor opened. A link is measured as itself (its own length and time, no
// children), never as what it points at. Never fails.
models::StoreEntry build_entry(models::StoreKind kind, std::string name,
                               const std::filesystem::path& path);

// `entry` with `verdict` and `reason` replaced and `is_deletable` true unless Keep or its path is
// not exact; every other field unchanged.
models::StoreEntry with_verdict(models::StoreEntry entry, models::Verdict verdict,
                                std::string reason);

// The direct children of `folder` that are directories themselves (a link to one is not), as
// full paths in listing order (no sorting). Unreadable children are skipped; a folder that cannot
// be listed gives none.
std::vector<std::filesystem::path> child_dirs(const std::filesystem::path& folder);

// The name an entry of `path` gets: its last component when that is valid UTF-8, else "item".
std::string folder_name(const std::filesystem::path& path);

// "Sized entries": one `build_entry` per path, in order, named `prefix` + `folder_name` +
// `suffix`, leaving out every entry whose size is 0.
std::vector<models::StoreEntry> sized_entries(models::StoreKind kind,
                                              std::span<const std::filesystem::path> paths,
                                              std::string_view prefix = {},
                                              std::string_view suffix = {});

// The sized entries of the subdirectories of `folder` (`child_dirs`) and of the links among its
// children that lead to one (each measured as itself), in listing order.
std::vector<models::StoreEntry> sized_subdir_entries(models::StoreKind kind,
                                                     const std::filesystem::path& folder,
                                                     std::string_view prefix = {},
                                                     std::string_view suffix = {});

// The sized entries of every direct child of `folder` (files, folders and links alike), in
// listing order; none when the folder cannot be listed.
std::vector<models::StoreEntry> children_as_entries(models::StoreKind kind,
                                                    const std::filesystem::path& folder);

}  // namespace brindle::dev_stores::inventory
