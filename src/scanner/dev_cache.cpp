#include "scanner/dev_cache.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "json/strict.hpp"
#include "models/item_id.hpp"
#include "paths/components.hpp"
#include "paths/text.hpp"
#include "platform/clock.hpp"
#include "platform/dir_walker.hpp"
#include "platform/file_stat.hpp"
#include "platform/files.hpp"
#include "platform/trash_dir.hpp"
#include "power/mach_cpu.hpp"
#include "scanner/util.hpp"
#include "scanner/walk_roots.hpp"
#include "text/lossy.hpp"
#include "walk_index/walk_index.hpp"

namespace brindle::scanner::dev_cache {
namespace {

namespace fs = std::filesystem;
using platform::EntryKind;
using walk_index::Walk;

constexpr std::span<const std::string_view> kNoMarkers;
constexpr std::string_view kCargo[] = {"Cargo.toml"};
constexpr std::string_view kPodfile[] = {"Podfile"};
constexpr std::string_view kPython[] = {"pyproject.toml", "requirements.txt", "setup.py",
                                        "setup.cfg", "Pipfile"};
constexpr std::string_view kVendor[] = {"go.mod", "composer.json"};
constexpr std::string_view kBuild[] = {"package.json", "Cargo.toml", "pubspec.yaml", "build.gradle",
                                       "build.gradle.kts"};
constexpr std::string_view kXcode[] = {".xcodeproj", ".xcworkspace"};
constexpr std::string_view kDotnet[] = {".csproj", ".sln"};
constexpr std::string_view kGradle[] = {"build.gradle", "build.gradle.kts", "settings.gradle",
                                        "settings.gradle.kts"};

constexpr RuleKind kCache = RuleKind::RebuildableCache;
constexpr RuleKind kDeps = RuleKind::Dependencies;
constexpr RuleKind kOutput = RuleKind::BuildOutput;

constexpr DevCacheRule kRules[] = {
    {"node_modules", kNoMarkers, kNoMarkers, kDeps},
    {".next", kNoMarkers, kNoMarkers, kCache},
    {".nuxt", kNoMarkers, kNoMarkers, kCache},
    {".output", kNoMarkers, kNoMarkers, kCache},
    {".svelte-kit", kNoMarkers, kNoMarkers, kCache},
    {".angular", kNoMarkers, kNoMarkers, kCache},
    {".expo", kNoMarkers, kNoMarkers, kCache},
    {".turbo", kNoMarkers, kNoMarkers, kCache},
    {".parcel-cache", kNoMarkers, kNoMarkers, kCache},
    {".vite", kNoMarkers, kNoMarkers, kCache},
    {".vercel", kNoMarkers, kNoMarkers, kCache},
    {".dart_tool", kNoMarkers, kNoMarkers, kCache},
    {"target", kCargo, kNoMarkers, kCache},
    {"Pods", kPodfile, kNoMarkers, kDeps},
    {".venv", kPython, kNoMarkers, kDeps},
    {"venv", kPython, kNoMarkers, kDeps},
    {"__pycache__", kPython, kNoMarkers, kCache},
    {".pytest_cache", kPython, kNoMarkers, kCache},
    {".mypy_cache", kPython, kNoMarkers, kCache},
    {".ruff_cache", kPython, kNoMarkers, kCache},
    {"vendor", kVendor, kNoMarkers, kDeps},
    {"dist", kBuild, kXcode, kOutput},
    {"build", kBuild, kXcode, kOutput},
    {"out", kBuild, kXcode, kOutput},
    {"bin", kNoMarkers, kDotnet, kOutput},
    {"obj", kNoMarkers, kDotnet, kOutput},
    {".gradle", kGradle, kNoMarkers, kCache},
};

constexpr std::string_view kManifests[] = {"package.json", "Cargo.toml",    "pyproject.toml",
                                           "go.mod",       "composer.json", "Podfile",
                                           "pubspec.yaml", "build.gradle",  "build.gradle.kts"};

constexpr std::uint64_t kMinItemBytes = 1024 * 1024;
constexpr std::uint64_t kProgressEvery = 100;
constexpr float kBusyPercent = 50.0f;
constexpr std::chrono::milliseconds kBusyPause{120};

// The rules' names by length and first byte: walks ask about every name they meet, and most
// are ruled out here without a comparison or a hash.
class RuleNameFilter {
  public:
    static constexpr std::size_t kMaxLength = 15;

    constexpr RuleNameFilter() {
        for (const DevCacheRule& rule : kRules) {
            const auto first = static_cast<unsigned char>(rule.dir_name.front());
            first_bytes_[rule.dir_name.size()][first / 64] |= std::uint64_t{1} << (first % 64);
        }
    }

    constexpr bool may_hold(std::string_view name) const {
        if (name.empty() || name.size() > kMaxLength) return false;
        const auto first = static_cast<unsigned char>(name.front());
        return (first_bytes_[name.size()][first / 64] >> (first % 64) & 1) != 0;
    }

  private:
    std::array<std::array<std::uint64_t, 4>, kMaxLength + 1> first_bytes_{};
};

static_assert(std::ranges::all_of(kRules, [](const DevCacheRule& rule) {
    return !rule.dir_name.empty() && rule.dir_name.size() <= RuleNameFilter::kMaxLength;
}));
constexpr RuleNameFilter kRuleNames;

std::string description_of(RuleKind kind, std::int64_t days) {
    const std::string tail = "Project last active ~" + std::to_string(days) + " days ago.";
    switch (kind) {
        case RuleKind::RebuildableCache:
            return "Rebuildable cache. " + tail;
        case RuleKind::Dependencies:
            return tail;
        case RuleKind::BuildOutput:
            return "Build output. Review before deleting. " + tail;
    }
    return tail;
}

// A path's components joined by "/" (a leading "/" kept), so that paths written with repeated
// separators or "." components compare as the component-wise tests do.
std::string normalized(std::string_view path) {
    std::string out;
    for (std::string_view part : paths::components(path)) {
        if (!out.empty() && out.back() != '/') out.push_back('/');
        out.append(part);
    }
    return out;
}

// The parent of a walked entry, from where its name starts; a path with no parent is its own.
std::string_view parent_of(std::string_view path, std::string_view name) {
    std::string_view parent = path.substr(0, static_cast<std::size_t>(name.data() - path.data()));
    while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
    return parent.empty() ? path : parent;
}

// A walked path in the form of an item's `path` (invalid UTF-8 replaced, a backslash kept), so
// that a folder is matched against its items by the components they were stored under.
std::string_view item_path_view(std::string_view native, std::string& storage) {
    if (text::is_valid_utf8(native)) return native;
    storage = paths::path_text(native);
    return storage;
}

// The previous items, looked up by the directory they lie at or under (whole components).
class PreviousItems {
  public:
    explicit PreviousItems(std::span<const models::ScanItem> items) : items_(items) {
        keys_.reserve(items.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            keys_.emplace_back(normalized(items[i].path), i);
        std::sort(keys_.begin(), keys_.end());
    }

    // The indices of the items at or under `dir_text` (a path's text), in the items' order.
    std::vector<std::size_t> under(std::string_view dir_text) const {
        std::vector<std::size_t> found;
        if (keys_.empty()) return found;
        const std::string dir = normalized(dir_text);
        if (dir.empty()) {
            // No components, like "." seen component-wise: everything relative and absolute
            // lies under it.
            for (const auto& key : keys_) found.push_back(key.second);
        } else {
            const std::string prefix = dir.back() == '/' ? dir : dir + "/";
            auto by_key = [](const Key& key, std::string_view text) { return key.first < text; };
            if (dir != prefix) {
                for (auto it = std::lower_bound(keys_.begin(), keys_.end(), dir, by_key);
                     it != keys_.end() && it->first == dir; ++it)
                    found.push_back(it->second);
            }
            for (auto it = std::lower_bound(keys_.begin(), keys_.end(), prefix, by_key);
                 it != keys_.end() && it->first.starts_with(prefix); ++it)
                found.push_back(it->second);
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    const models::ScanItem& operator[](std::size_t i) const { return items_[i]; }

  private:
    using Key = std::pair<std::string, std::size_t>;
    std::span<const models::ScanItem> items_;
    std::vector<Key> keys_;
};

// One call of the scan: its settings, what it found and where it stands.
class DevCacheWalk {
  public:
    DevCacheWalk(const fs::path& home, WalkRoots& roots, std::span<const std::string> exclude_paths,
                 const std::atomic<bool>& cancel, walk_index::WalkIndex* index,
                 std::span<const models::ScanItem> previous_items,
                 const ScanProgressContext& progress)
        : home_(home),
          roots_(roots),
          cancel_(cancel),
          index_(index),
          previous_(previous_items),
          has_previous_(!previous_items.empty()),
          carried_(previous_items.size(), false),
          owners_(roots.owners(previous_items, reaches)),
          progress_(progress),
          never_touch_(home),
          excludes_(exclude_paths, home),
          now_(platform::now_unix_seconds()) {}

    bool stopped() const { return stopped_; }

    // Scans root `index`: carries its previous items over when it is unchanged, else walks it;
    // nothing when an earlier root's walk dealt with its folder.
    void scan_root(std::size_t index) {
        if (cancelled()) return;
        const fs::path& root = roots_[index];
        auto st = platform::file_stat(root, true);
        if (!st || !roots_.begin(index)) return;
        root_index_ = index;
        const std::string_view root_native = root.native();
        if (st->type == platform::FileType::Directory && index_ != nullptr &&
            index_->dir_unchanged_mtime(Walk::DevCache, root_native, st->mtime_sec)) {
            std::string storage;
            auto carried = previous_.under(item_path_view(root_native, storage));
            const auto last = paths::last_component(root_native);
            const bool rule_dir = last && find_rule(*last) != nullptr;
            if (!rule_dir || !carried.empty()) {
                carry(carried);
                return;
            }
        }
        walk_root(root);
    }

    std::vector<models::ScanItem> take_items() { return std::move(items_); }

  private:
    bool cancelled() {
        if (!stopped_ && cancel_.load(std::memory_order_acquire)) stopped_ = true;
        return stopped_;
    }

    // Whether a walk reaches a folder below its root with these components: it enters no
    // hidden folder, rule folder or ".git" on the way.
    static bool reaches(std::span<const std::string_view> below_root) {
        if (below_root.empty()) return true;
        for (std::string_view part : below_root.first(below_root.size() - 1))
            if (part.starts_with('.') || is_dev_cache_dir_name(part)) return false;
        return true;
    }

    // Each previous item comes back at most once a scan, from the root that owns it (see
    // WalkRoots::owners): folders whose names differ only in invalid UTF-8 share one text form,
    // and nested roots share folders, and either would otherwise carry one item twice.
    void carry(const std::vector<std::size_t>& indices) {
        for (std::size_t i : indices) {
            if (carried_[i] || owners_[i] != root_index_) continue;
            carried_[i] = true;
            if (!reported_.add(previous_[i])) continue;
            items_.push_back(previous_[i]);
            bytes_ += items_.back().size_bytes;
        }
    }

    void walk_root(const fs::path& root) {
        const std::string_view root_native = root.native();
        const fs::path blocked[] = {home_ / "Library", home_ / "Applications",
                                    platform::user_trash_dir(home_)};
        blocked_ = util::BlockedFolders(root_native, blocked);
        rel_offset_ = root_native.size() + (root_native.ends_with('/') ? 0 : 1);
        canonical_.clear();
        if (!excludes_.empty()) {
            canonical_root_ = util::canonical_or_same(root).native();
            if (!canonical_root_.ends_with('/')) canonical_root_.push_back('/');
        }
        platform::DirWalker walker(root);
        while (!cancelled()) {
            const platform::WalkEntry* entry = walker.next();
            if (entry == nullptr) break;
            if (entry->kind == EntryKind::Unreadable) {
                forget_cut_short(*entry);
                continue;
            }
            visit(*entry, walker);
            if (stopped_) break;
        }
    }

    // An unreadable step: a directory that could not be opened or listed to its end (at its own
    // path), or a child whose type could not be read. Directories are recorded as they are
    // entered, so the one it concerns loses its record and is walked again next time; when
    // retrying may help (not a permission error or a vanished entry), so do its ancestors, which
    // would otherwise be found unchanged and skipped with the folder below them.
    void forget_cut_short(const platform::WalkEntry& entry) {
        if (index_ == nullptr) return;
        std::string_view path = entry.path;
        index_->forget_dir(Walk::DevCache, path);
        if (util::walk_error_lasts(entry.error)) return;
        for (int depth = entry.depth; depth > 0; --depth) {
            const std::size_t slash = path.rfind('/');
            if (slash == std::string_view::npos) break;
            path = path.substr(0, slash == 0 ? 1 : slash);
            index_->forget_dir(Walk::DevCache, path);
        }
    }

    std::string_view rel_of(const platform::WalkEntry& entry) const {
        return entry.path.substr(std::min(rel_offset_, entry.path.size()));
    }

    bool in_blocked_dir(const platform::WalkEntry& entry) const {
        return blocked_.blocks(entry.depth, rel_of(entry));
    }

    bool excluded(const platform::WalkEntry& entry) {
        return excludes_.contains_walked(canonical_root_, rel_of(entry), entry.depth == 0,
                                         canonical_);
    }

    void report_progress(std::string_view path) {
        send_progress(progress_.sink, progress_.category_label, text::lossy_utf8(path),
                      progress_.items_found + items_.size(), progress_.bytes_found + bytes_);
    }

    void visit(const platform::WalkEntry& entry, platform::DirWalker& walker) {
        if (++count_ % kProgressEvery == 0) {
            report_progress(entry.path);
            if (cancelled()) return;
            if (power::mach_cpu::system_cpu_usage_pct() >= kBusyPercent) {
                std::this_thread::sleep_for(kBusyPause);
                if (cancelled()) return;
            }
        }
        // Whatever the tests below find, a file, link or other entry is passed over, so they are
        // spent on directories alone.
        if (entry.kind != EntryKind::Directory) return;
        if (never_touch_.matches(entry.path) || in_blocked_dir(entry) || excluded(entry) ||
            entry.name == ".git" || (entry.depth > 0 && roots_.dealt_with_below(rel_of(entry)))) {
            walker.skip_descend();
            return;
        }
        const DevCacheRule* rule = find_rule(entry.name);
        const auto st = walker.stat();
        if (entry.depth > 0 && index_ != nullptr && st &&
            index_->dir_unchanged_mtime(Walk::DevCache, entry.path, st->mtime_sec)) {
            std::vector<std::size_t> carried;
            if (has_previous_) {
                std::string storage;
                carried = previous_.under(item_path_view(entry.path, storage));
            }
            // A rule directory that once failed its markers or the size bar has no item to
            // carry; it is judged again, cheaply, from its markers and the indexed size.
            if (rule == nullptr || !carried.empty()) {
                if (entry.depth > 0) roots_.note(rel_of(entry));
                carry(carried);
                walker.skip_descend();
                return;
            }
        }
        if (index_ != nullptr && st)
            index_->record_dir_mtime(Walk::DevCache, entry.path, st->mtime_sec, std::nullopt);
        if (rule == nullptr) {
            if (entry.depth > 0 && entry.name.starts_with('.'))
                walker.skip_descend();
            else if (entry.depth > 0)
                roots_.note(rel_of(entry));
            return;
        }
        if (entry.depth > 0) roots_.note(rel_of(entry));
        walker.skip_descend();
        judge(entry, *rule, st ? std::optional(st->mtime_sec) : std::nullopt);
    }

    void judge(const platform::WalkEntry& entry, const DevCacheRule& rule,
               std::optional<std::int64_t> mtime) {
        const fs::path project_dir{std::string(parent_of(entry.path, entry.name))};
        if (!parent_has_markers(project_dir, rule)) return;
        const fs::path dir{std::string(entry.path)};
        const util::DirSize size = util::dir_size_cached(dir, &cancel_, index_);
        if (size.cut_short) {
            // Part of a size describes nothing: it is neither kept nor reported.
            if (size.cancelled) stopped_ = true;
            return;
        }
        if (index_ != nullptr) {
            if (mtime)
                index_->record_dir_mtime(Walk::DevCache, dir.native(), *mtime, size.bytes);
            else
                index_->record_dir(Walk::DevCache, dir.native(), size.bytes);
        }
        if (size.bytes < kMinItemBytes) return;
        const std::string path = paths::path_text(dir.native());
        // One item per folder: an earlier root may have reported it already.
        if (!reported_.add_native(dir.native())) return;

        const auto last_active = project_last_modified_unix(project_dir);
        std::int64_t days = 0;
        if (last_active) days = std::max<std::int64_t>(0, (now_ - *last_active) / 86400);
        models::ScanItem item;
        item.id = models::new_item_id();
        item.category = models::Category::DevCache;
        item.name = project_display_name(project_dir, rule.dir_name) + " \u00B7 " +
                    std::string(rule.dir_name);
        item.path = path;
        item.size_bytes = size.bytes;
        item.last_modified = last_active;
        item.verdict = rule.kind == RuleKind::RebuildableCache ? models::Verdict::Remove
                                                               : models::Verdict::Review;
        item.description = description_of(rule.kind, days);
        item.cache_kind = std::string(rule.dir_name);
        item.is_deletable = paths::text_is_exact(dir.native());
        item.has_children = false;
        bytes_ += item.size_bytes;
        items_.push_back(std::move(item));
    }

    const fs::path& home_;
    WalkRoots& roots_;
    const std::atomic<bool>& cancel_;
    walk_index::WalkIndex* index_;
    PreviousItems previous_;
    bool has_previous_;
    std::vector<bool> carried_;
    std::vector<std::size_t> owners_;  // the root that carries each previous item over
    const ScanProgressContext& progress_;
    util::NeverTouchTest never_touch_;
    util::ExcludeList excludes_;
    std::int64_t now_;

    std::vector<models::ScanItem> items_;
    ReportedPaths reported_;
    std::uint64_t bytes_ = 0;
    std::uint64_t count_ = 0;
    bool stopped_ = false;

    // Per root.
    std::size_t root_index_ = 0;
    util::BlockedFolders blocked_;
    std::size_t rel_offset_ = 0;
    std::string canonical_root_;  // with a trailing "/"
    std::string canonical_;       // reused for each directory's canonical path
};

std::vector<fs::path> roots_of(const fs::path& home, std::span<const std::string> search_paths,
                               ScopeList scope) {
    std::vector<fs::path> roots;
    if (scope) {
        for (const fs::path& path : *scope) {
            auto st = platform::file_stat(path, true);
            roots.push_back(st && st->type == platform::FileType::Regular ? path.parent_path()
                                                                          : path);
        }
        return roots;
    }
    for (const std::string& text : search_paths) {
        fs::path root = util::expand_path(text, home);
        if (!root.empty()) roots.push_back(std::move(root));
    }
    if (roots.empty()) roots.push_back(home);
    return roots;
}

}  // namespace

std::span<const DevCacheRule> rules() { return kRules; }

const DevCacheRule* find_rule(std::string_view name) {
    if (!kRuleNames.may_hold(name)) return nullptr;
    for (const DevCacheRule& rule : kRules)
        if (rule.dir_name == name) return &rule;
    return nullptr;
}

bool is_dev_cache_dir_name(std::string_view name) { return find_rule(name) != nullptr; }

bool parent_has_markers(const fs::path& project_dir, const DevCacheRule& rule) {
    if (rule.marker_files.empty() && rule.marker_suffixes.empty()) return true;
    for (std::string_view marker : rule.marker_files)
        if (platform::file_stat(project_dir / marker, true)) return true;
    if (rule.marker_suffixes.empty()) return false;
    bool found = false;
    // Suffixes are ASCII, so a name ends with one exactly when its replaced text does.
    platform::walk_tree(project_dir, [&](const platform::WalkEntry& entry, platform::DirWalker&) {
        if (entry.depth == 0) return platform::WalkAction::Continue;
        if (entry.kind != EntryKind::Unreadable) {
            for (std::string_view suffix : rule.marker_suffixes) {
                if (entry.name.ends_with(suffix)) {
                    found = true;
                    return platform::WalkAction::Stop;
                }
            }
        }
        return platform::WalkAction::SkipDescend;
    });
    return found;
}

std::string project_display_name(const fs::path& project_dir, std::string_view dir_name) {
    if (dir_name == "node_modules") {
        const fs::path manifest = project_dir / "package.json";
        // Only a regular file is read: opening a pipe of that name would hold the scan forever.
        auto st = platform::file_stat(manifest, true);
        auto text = st && st->type == platform::FileType::Regular ? platform::read_file(manifest)
                                                                  : std::unexpected(std::string());
        if (text && text::is_valid_utf8(*text)) {
            auto document = json::parse(*text);
            if (document && document->is_object()) {
                auto name = document->find("name");
                if (name != document->end() && name->is_string()) {
                    std::string display = name->get<std::string>();
                    auto version = document->find("version");
                    if (version != document->end() && version->is_string())
                        display += "@" + version->get<std::string>();
                    return display;
                }
            }
        }
    }
    return paths::name_text(project_dir.native());
}

std::optional<std::int64_t> project_last_modified_unix(const fs::path& project_dir) {
    std::optional<std::int64_t> latest;
    auto consider = [&](std::int64_t seconds) {
        seconds = std::max<std::int64_t>(seconds, 0);
        latest = latest ? std::max(*latest, seconds) : seconds;
    };
    if (auto st = platform::file_stat(project_dir, true)) consider(st->mtime_sec);
    for (std::string_view manifest : kManifests) {
        auto st = platform::file_stat(project_dir / manifest, true);
        if (st && st->type == platform::FileType::Regular) consider(st->mtime_sec);
    }
    return latest;
}

CategoryResult scan_dev_cache(const fs::path& home, std::span<const std::string> search_paths,
                              std::span<const std::string> exclude_paths,
                              const std::atomic<bool>& cancel, ScopeList scope,
                              walk_index::WalkIndex* walk_index,
                              std::span<const models::ScanItem> previous_items,
                              const ScanProgressContext& progress) {
    WalkRoots roots(roots_of(home, search_paths, scope));
    DevCacheWalk walk(home, roots, exclude_paths, cancel, walk_index, previous_items, progress);
    for (std::size_t i = 0; i < roots.size(); ++i) {
        walk.scan_root(i);
        if (walk.stopped()) break;
    }
    std::vector<models::ScanItem> items = walk.take_items();
    std::stable_sort(items.begin(), items.end(),
                     [](const models::ScanItem& a, const models::ScanItem& b) {
                         if (a.last_modified && b.last_modified)
                             return *a.last_modified < *b.last_modified;
                         if (a.last_modified || b.last_modified) return a.last_modified.has_value();
                         return a.path < b.path;
                     });
    return items;
}

}  // namespace brindle::scanner::dev_cache
