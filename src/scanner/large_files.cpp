#include "scanner/large_files.hpp"

#include <chrono>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "dev_stores/entry_path.hpp"
#include "models/item_id.hpp"
#include "paths/components.hpp"
#include "paths/text.hpp"
#include "platform/dir_listing.hpp"
#include "platform/dir_walker.hpp"
#include "platform/file_stat.hpp"
#include "platform/trash_dir.hpp"
#include "power/mach_cpu.hpp"
#include "scanner/dev_cache.hpp"
#include "scanner/large_files_texts.hpp"
#include "scanner/util.hpp"
#include "scanner/walk_roots.hpp"
#include "text/lossy.hpp"
#include "walk_index/walk_index.hpp"

namespace brindle::scanner::large_files {
namespace {

namespace fs = std::filesystem;
using models::ScanItem;
using platform::EntryKind;
using walk_index::Walk;

constexpr std::uint64_t kInstallerMinBytes = 104'857'600;  // strictly more than this
constexpr std::int64_t kInstallerMinDays = 90;
constexpr std::string_view kInstallerExtensions[] = {"dmg", "pkg", "iso", "zip"};
// What follows "/Library/" in the cloud-storage markers.
constexpr std::string_view kCloudFolders[] = {"CloudStorage", "Mobile Documents", "FileProvider"};

constexpr std::uint64_t kCheckEvery = 100;
constexpr float kBusyPercent = 50.0f;
constexpr std::chrono::milliseconds kBusyPause{120};

std::string walk_description(std::uint64_t threshold_bytes) {
    return "Large file (\u2265 " + std::to_string(threshold_bytes) +
           " bytes). Review before deleting.";
}

ScanItem make_item(std::string_view native, std::uint64_t size_bytes,
                   std::optional<std::int64_t> mtime_sec, std::string description) {
    ScanItem item;
    item.id = models::new_item_id();
    item.category = models::Category::LargeFiles;
    // A name that is not UTF-8 is shown as its path is, U+FFFD for each bad byte sequence,
    // not as a placeholder that tells two such files apart from nothing.
    item.name = paths::last_component(native) ? paths::name_text(native) : std::string("file");
    item.path = paths::path_text(native);
    item.size_bytes = size_bytes;
    if (mtime_sec) item.last_modified = *mtime_sec < 0 ? 0 : *mtime_sec;
    item.verdict = models::Verdict::Review;
    item.description = std::move(description);
    item.is_deletable = paths::text_is_exact(native);
    item.has_children = false;
    return item;
}

// The file name's extension lower-cased (ASCII letters only): what follows its last dot; empty
// without a dot, when the only dot leads the name, or when it is not valid UTF-8.
std::string lower_extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string extension(name.substr(dot + 1));
    if (!text::is_valid_utf8(extension)) return {};
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

bool is_installer_extension(std::string_view extension) {
    for (std::string_view kind : kInstallerExtensions)
        if (extension == kind) return true;
    return false;
}

// Whether the path text holds one of the cloud-storage markers ("/Library/CloudStorage", ...)
// that does not lie wholly within its first `known_clear` bytes, where none is.
bool has_cloud_marker(std::string_view text, std::size_t known_clear = 0) {
    constexpr std::string_view kLibrary = "/Library/";
    constexpr std::size_t kLongest = kLibrary.size() + std::string_view("Mobile Documents").size();
    const std::size_t from = known_clear >= kLongest ? known_clear - kLongest + 1 : 0;
    for (std::size_t at = text.find(kLibrary, from); at != std::string_view::npos;
         at = text.find(kLibrary, at + 1)) {
        const std::string_view rest = text.substr(at + kLibrary.size());
        for (std::string_view folder : kCloudFolders)
            if (rest.starts_with(folder)) return true;
    }
    return false;
}

// The old installers and archives lying directly in Downloads. Reads no index, no cancel flag.
void downloads_pass(const fs::path& home, const util::ExcludeList& excludes,
                    const util::NeverTouchTest& never_touch, ReportedPaths& reported,
                    std::vector<ScanItem>& out) {
    const fs::path downloads = home / "Downloads";
    // A folder that cannot be listed simply gives no items.
    (void)platform::for_each_child(
        downloads, [&](const platform::WalkEntry& child, bool, platform::DirWalker&) {
            if (!is_installer_extension(lower_extension(child.name))) return;
            const fs::path path{std::string(child.path)};
            auto st = platform::file_stat(path, true);
            if (!st || st->type != platform::FileType::Regular) return;
            if (never_touch.matches(path.native()) || excludes.contains(path)) return;
            if (st->size <= kInstallerMinBytes) return;
            auto age = util::file_age_days(path);
            if (!age || *age < kInstallerMinDays) return;
            out.push_back(make_item(path.native(), st->size, st->mtime_sec,
                                    std::string(kDownloadsPassDescription)));
            reported.add_native(path.native());
        });
}

// Whether the walk from a root reaches a file below it with these components: no hidden name
// and no DevCache rule name on the way, the file's own name included.
bool walk_reaches(std::span<const std::string_view> below_root) {
    for (std::string_view part : below_root)
        if (part.starts_with('.') || dev_cache::is_dev_cache_dir_name(part)) return false;
    return true;
}

// The previous items that the walks may carry over. Each is carried at most once per scan and
// only by the root that owns it (WalkRoots::owners), so nested or repeated roots give no item
// twice; the old Downloads-pass items are left out when the pass has just made them again, and
// so is an item whose path the scan has reported already.
class CarryOver {
  public:
    CarryOver(std::span<const ScanItem> previous_items, bool downloads_pass_ran,
              const WalkRoots& roots, ReportedPaths& reported)
        : previous_(previous_items),
          taken_(previous_items.size(), false),
          owners_(roots.owners(previous_items, walk_reaches)),
          reported_(reported) {
        if (downloads_pass_ran) {
            for (std::size_t i = 0; i < previous_.size(); ++i)
                if (previous_[i].description == kDownloadsPassDescription) taken_[i] = true;
        }
    }

    // Appends the untaken previous items of root `root` at or under `native` (whole
    // components), in order.
    void carry_under(std::size_t root, std::string_view native, std::vector<ScanItem>& out) {
        if (previous_.empty()) return;
        const std::string dir_text = paths::path_text(native);
        for (std::size_t i = 0; i < previous_.size(); ++i) {
            if (taken_[i] || owners_[i] != root || !paths::is_within(previous_[i].path, dir_text))
                continue;
            taken_[i] = true;
            if (reported_.add(previous_[i])) out.push_back(previous_[i]);
        }
    }

  private:
    std::span<const ScanItem> previous_;
    std::vector<bool> taken_;
    std::vector<std::size_t> owners_;
    ReportedPaths& reported_;
};

// One root's walk: its settings, the directories entered but not yet finished, and where the
// results go.
class LargeWalk {
  public:
    LargeWalk(const fs::path& home, std::uint64_t threshold_bytes,
              std::span<const std::string> exclude_paths, const std::atomic<bool>& cancel,
              walk_index::WalkIndex* index, WalkRoots& roots, CarryOver& carry_over,
              ReportedPaths& reported, std::vector<ScanItem>& out)
        : threshold_(threshold_bytes),
          cancel_(cancel),
          index_(index),
          roots_(roots),
          carry_over_(carry_over),
          reported_(reported),
          out_(out),
          never_touch_(home),
          excludes_(exclude_paths, home),
          trash_(platform::user_trash_dir(home)) {}

    // Walks root `index`; nothing when an earlier root's walk dealt with it.
    void run(std::size_t index) {
        const fs::path& root = roots_[index];
        // What lies in the Trash was already thrown away: the Trash category accounts for it.
        blocked_ = util::BlockedFolders(root.native(), std::span(&trash_, 1));
        if (blocked_.blocks(0, {}) || !roots_.begin(index)) return;
        root_index_ = index;
        const auto st = platform::file_stat(root, true);
        if (st && st->type == platform::FileType::Regular) {
            if (!never_touch_.matches(root.native()) && !excludes_.contains(root))
                push_file(root.native(), st->size, st->mtime_sec);
            return;
        }
        if (st && st->type == platform::FileType::Directory && index_ != nullptr &&
            index_->dir_unchanged_mtime(Walk::LargeFiles, root.native(), st->mtime_sec)) {
            carry(root.native());
            return;
        }
        if (cancelled()) return;
        walk(root);
    }

  private:
    // A directory entered whose tree is still being walked. The open directories are the
    // current entry's ancestors, so each one's path is the start of the deepest one's.
    struct OpenDir {
        std::size_t path_size = 0;  // in `open_path_`
        int depth = 0;
        std::optional<std::int64_t> mtime_sec;  // as read on entering
        bool complete = true;
    };

    bool cancelled() const { return cancel_.load(std::memory_order_acquire); }

    // One item per path: the Downloads pass, or an earlier root, may have reported it already.
    void push_file(std::string_view native, std::uint64_t size_bytes,
                   std::optional<std::int64_t> mtime_sec) {
        if (size_bytes < threshold_ || !reported_.add_native(native)) return;
        out_.push_back(make_item(native, size_bytes, mtime_sec, walk_description(threshold_)));
    }

    void carry(std::string_view native) { carry_over_.carry_under(root_index_, native, out_); }

    void walk(const fs::path& root) {
        const std::string_view root_native = root.native();
        rel_offset_ = root_native.size() + (root_native.ends_with('/') ? 0 : 1);
        excludes_below_.clear();
        canonical_root_native_ = true;
        if (!excludes_.empty()) {
            canonical_root_ = util::canonical_or_same(root).native();
            if (!canonical_root_.ends_with('/')) canonical_root_.push_back('/');
            canonical_root_native_ = dev_stores::entry_path_is_native(canonical_root_);
            if (canonical_root_native_) excludes_below_ = excludes_.bases_below(canonical_root_);
        }
        open_.clear();
        native_.clear();
        platform::DirWalker walker(root);
        std::uint64_t steps = 0;
        while (true) {
            if (++steps % kCheckEvery == 0) {
                if (cancelled()) return;
                if (power::mach_cpu::system_cpu_usage_pct() >= kBusyPercent) {
                    std::this_thread::sleep_for(kBusyPause);
                    if (cancelled()) return;
                }
            }
            const platform::WalkEntry* entry = walker.next();
            if (entry == nullptr) break;
            if (entry->kind == EntryKind::Unreadable) {
                cut_short(*entry);
            } else {
                close_dirs_from(entry->depth);
                visit(*entry, walker);
            }
            // Directories still open are left unrecorded: their trees were not walked whole.
            if (cancelled()) return;
        }
        close_dirs_from(0);
    }

    // Records every open directory at `depth` or deeper: the walk has left their trees.
    void close_dirs_from(int depth) {
        while (!open_.empty() && open_.back().depth >= depth) {
            OpenDir& dir = open_.back();
            if (dir.complete && dir.mtime_sec && index_ != nullptr)
                index_->record_dir_mtime(Walk::LargeFiles, open_dir_path(dir), *dir.mtime_sec,
                                         std::nullopt);
            open_.pop_back();
        }
    }

    // An unreadable step: a directory that could not be opened or listed to its end (reported
    // at its own depth and path), or a child whose type could not be read. The directory it
    // concerns is not recorded, so the next scan walks it again; when retrying may help (not a
    // permission error or a vanished entry), neither are its ancestors, whose records would
    // otherwise carry the missing files' absence over.
    void cut_short(const platform::WalkEntry& entry) {
        close_dirs_from(entry.depth + 1);
        if (!open_.empty() && open_.back().depth == entry.depth &&
            open_dir_path(open_.back()) != entry.path)
            close_dirs_from(entry.depth);
        if (open_.empty()) return;
        if (util::walk_error_lasts(entry.error)) {
            open_.back().complete = false;
        } else {
            for (OpenDir& dir : open_) dir.complete = false;
        }
    }

    std::string_view rel_of(const platform::WalkEntry& entry) const {
        return entry.path.substr(std::min(rel_offset_, entry.path.size()));
    }

    std::string_view open_dir_path(const OpenDir& dir) const {
        return std::string_view(open_path_).substr(0, dir.path_size);
    }

    bool excluded(const platform::WalkEntry& entry) {
        return excludes_.contains_walked(canonical_root_, rel_of(entry), entry.depth == 0,
                                         canonical_);
    }

    // Whether the entry is passed over and not entered, by the tests on its whole path: the
    // cloud markers, the never-touch paths, the exclude list and the Trash.
    bool passed_over_by_path(const platform::WalkEntry& entry) {
        std::string storage;
        const std::string_view text = dev_stores::entry_path_view(entry.path, storage);
        return has_cloud_marker(text) || never_touch_.matches(entry.path) || excluded(entry) ||
               blocked_.blocks(entry.depth, rel_of(entry));
    }

    // The same tests for an entry below the root whose path is its own text, in a folder that
    // passed them: only what its name adds can fail them. A marker or never-touch path lying
    // within the folder's path would have held the folder back; an excluded path that the
    // entry lies under but the folder does not can only be the entry itself, as a name holds
    // no "/".
    bool passed_over_below(const platform::WalkEntry& entry, std::string_view rel) {
        // The folder's path, without the separator (or a root's trailing "/") before the name.
        const std::size_t folder_size = entry.path.size() - entry.name.size() - 1;
        if (has_cloud_marker(entry.path, folder_size) ||
            never_touch_.matches_below(entry.path, folder_size))
            return true;
        for (const std::string& base : excludes_below_)
            if (base == rel) return true;
        return blocked_.blocks(entry.depth, rel);
    }

    void visit(const platform::WalkEntry& entry, platform::DirWalker& walker) {
        // Links and other entries are passed over whatever the tests below would say.
        if (entry.kind != EntryKind::Directory && entry.kind != EntryKind::File) return;
        const std::string_view rel = rel_of(entry);
        // Every test holds the entry back alike, so the cheapest go first: a name, then the
        // path, whose text is the bytes themselves for all but odd names (checked per name: a
        // path is its own text when its folder's is and its name is).
        bool passed_over = false;
        if (entry.depth == 0) {
            native_.assign(1, dev_stores::entry_path_is_native(entry.path));
            passed_over = passed_over_by_path(entry);
        } else if (entry.name.starts_with('.') || dev_cache::is_dev_cache_dir_name(entry.name) ||
                   roots_.dealt_with_below(rel)) {
            passed_over = true;
        } else {
            const auto depth = static_cast<std::size_t>(entry.depth);
            const bool native = native_[depth - 1] && canonical_root_native_ &&
                                dev_stores::entry_path_is_native(entry.name);
            if (entry.kind == EntryKind::Directory) {
                native_.resize(depth + 1);
                native_[depth] = native;
            }
            passed_over = native ? passed_over_below(entry, rel) : passed_over_by_path(entry);
        }
        if (passed_over) {
            walker.skip_descend();
            return;
        }
        if (entry.depth > 0) roots_.note(rel);
        const auto st = walker.stat();
        if (entry.kind == EntryKind::File) {
            push_file(entry.path, st ? st->size : 0,
                      st ? std::optional(st->mtime_sec) : std::nullopt);
            return;
        }
        if (entry.depth > 0 && index_ != nullptr && st &&
            index_->dir_unchanged_mtime(Walk::LargeFiles, entry.path, st->mtime_sec)) {
            carry(entry.path);
            walker.skip_descend();
            return;
        }
        open_path_.assign(entry.path);
        open_.push_back(OpenDir{entry.path.size(), entry.depth,
                                st ? std::optional(st->mtime_sec) : std::nullopt, true});
    }

    std::uint64_t threshold_;
    const std::atomic<bool>& cancel_;
    walk_index::WalkIndex* index_;
    WalkRoots& roots_;
    CarryOver& carry_over_;
    ReportedPaths& reported_;
    std::vector<ScanItem>& out_;
    util::NeverTouchTest never_touch_;
    util::ExcludeList excludes_;
    fs::path trash_;
    util::BlockedFolders blocked_;

    std::size_t root_index_ = 0;
    std::vector<OpenDir> open_;
    std::string open_path_;  // the deepest open directory's path
    std::size_t rel_offset_ = 0;
    std::string canonical_root_;  // with a trailing "/"
    std::string canonical_;       // reused for each entry's canonical path
    // Whether the canonical root is its own text (or not needed, with nothing excluded), and
    // the excluded paths below it, relative to it.
    bool canonical_root_native_ = true;
    std::vector<std::string> excludes_below_;
    // By depth: whether the last directory met there has a path that is its own text.
    std::vector<bool> native_;
};

}  // namespace

bool downloads_pass_runs(std::span<const fs::path> scope, const fs::path& downloads) {
    for (const fs::path& path : scope) {
        if (paths::is_within(path.native(), downloads.native()) ||
            paths::is_within(downloads.native(), path.native()))
            return true;
    }
    return false;
}

std::vector<ScanItem> reuse_old_under(std::span<const ScanItem> previous_items,
                                      const fs::path& dir) {
    std::vector<ScanItem> carried;
    if (previous_items.empty()) return carried;
    const std::string dir_text = paths::path_text(dir.native());
    for (const ScanItem& item : previous_items)
        if (paths::is_within(item.path, dir_text)) carried.push_back(item);
    return carried;
}

void maybe_push_large_file(const fs::path& file, std::uint64_t threshold_bytes,
                           std::vector<ScanItem>& out) {
    const auto st = platform::file_stat(file, true);
    const std::uint64_t size = st ? st->size : 0;
    if (size < threshold_bytes) return;
    out.push_back(make_item(file.native(), size, st ? std::optional(st->mtime_sec) : std::nullopt,
                            walk_description(threshold_bytes)));
}

void walk_large_from(const fs::path& root, const fs::path& home, std::uint64_t threshold_bytes,
                     std::span<const std::string> exclude_paths, const std::atomic<bool>& cancel,
                     walk_index::WalkIndex* walk_index, std::span<const ScanItem> previous_items,
                     std::vector<ScanItem>& out) {
    WalkRoots roots({root});
    ReportedPaths reported;
    for (const ScanItem& item : out) reported.add(item);
    CarryOver carry_over(previous_items, false, roots, reported);
    LargeWalk(home, threshold_bytes, exclude_paths, cancel, walk_index, roots, carry_over, reported,
              out)
        .run(0);
}

CategoryResult scan_large_files(const fs::path& home, std::uint64_t threshold_bytes,
                                std::span<const std::string> exclude_paths,
                                const std::atomic<bool>& cancel, ScopeList scope,
                                walk_index::WalkIndex* walk_index,
                                std::span<const ScanItem> previous_items) {
    std::vector<ScanItem> items;
    const fs::path downloads = home / "Downloads";
    const bool run_downloads_pass = !scope || downloads_pass_runs(*scope, downloads);
    ReportedPaths reported;
    if (run_downloads_pass)
        downloads_pass(home, util::ExcludeList(exclude_paths, home), util::NeverTouchTest(home),
                       reported, items);

    WalkRoots roots(scope ? std::vector<fs::path>(scope->begin(), scope->end())
                          : std::vector<fs::path>{util::expand_path("~", home)});
    CarryOver carry_over(previous_items, run_downloads_pass, roots, reported);
    LargeWalk walk(home, threshold_bytes, exclude_paths, cancel, walk_index, roots, carry_over,
                   reported, items);
    for (std::size_t i = 0; i < roots.size(); ++i) {
        if (scope && cancel.load(std::memory_order_acquire)) break;
        walk.run(i);
    }
    return items;
}

}  // namespace brindle::scanner::large_files
