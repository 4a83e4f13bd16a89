#include "commands/deletion_scope.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "cleaner/path_checks.hpp"
#include "config/config.hpp"
#include "paths/app_data_dir.hpp"
#include "paths/components.hpp"
#include "paths/text.hpp"
#include "platform/file_stat.hpp"
#include "platform/home.hpp"
#include "platform/trash_dir.hpp"
#include "scan_cache/scan_cache.hpp"
#include "scanner/downloads.hpp"
#include "scanner/large_files_texts.hpp"
#include "scanner/util.hpp"

namespace brindle::commands {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
// How every refusal begins, here and in the worker's guard: a refused path was never acted on.
constexpr std::string_view kRefusedLead = "Refused: ";

// The text with single separators and none at the end: "/a//b/" is "/a/b".
std::string collapsed(std::string_view path) { return paths::with_single_separators(path); }

// `folder` as given and as the file system resolves it, each with single separators.
void add_forms(std::vector<std::string>& forms, const fs::path& folder) {
    forms.push_back(collapsed(folder.native()));
    std::string resolved = collapsed(scanner::util::canonical_or_same(folder).native());
    if (resolved != forms.back()) forms.push_back(std::move(resolved));
}

// The folders no request may touch, each as given and as the file system resolves it.
struct Protected {
    std::vector<std::string> trash;  // nothing at, under or above it
    std::vector<std::string> own;    // nothing at or under them

    explicit Protected(const fs::path& home) {
        const fs::path trash_dir = platform::user_trash_dir(home);
        add_forms(trash, trash_dir);
        for (std::string_view name : paths::own_home_folder_names()) add_forms(own, home / name);
    }

    bool covers(std::string_view path) const {
        for (const std::string& folder : trash)
            if (paths::text_at_or_under(path, folder) || paths::text_at_or_under(folder, path))
                return true;
        return std::ranges::any_of(
            own, [&](const std::string& folder) { return paths::text_at_or_under(path, folder); });
    }
};

// The path with its folder resolved by the file system, the last component as given: what a
// deletion there would act on.
std::string resolved_form(const std::string& clean) {
    const fs::path path(clean);
    if (!path.has_parent_path() || path.parent_path() == path) return clean;
    return collapsed(
        (scanner::util::canonical_or_same(path.parent_path()) / path.filename()).native());
}

// The one of `roots` that `path` is at or under, the nearest; none when there is none.
std::optional<std::string> root_of(std::string_view path,
                                   const std::unordered_set<std::string_view>& roots) {
    if (roots.contains(path)) return std::string(path);
    for (std::size_t slash = path.rfind('/'); slash != std::string_view::npos && slash > 0;
         slash = path.rfind('/', slash - 1)) {
        if (roots.contains(path.substr(0, slash))) return std::string(path.substr(0, slash));
    }
    return std::nullopt;
}

// Whether an item went with one of `gone`, paths removed or found missing; `path` is the item's
// path with single separators. A deletable item's text is its path. Another's may stand for bytes
// that are not UTF-8, so only a folder above it whose text is exact (holds no U+FFFD) takes it
// along.
bool goes_with_any(const models::ScanItem& item, std::string_view path,
                   const std::unordered_set<std::string_view>& gone) {
    if (item.is_deletable && gone.contains(path)) return true;
    for (std::size_t slash = path.rfind('/'); slash != std::string_view::npos && slash > 0;
         slash = path.rfind('/', slash - 1)) {
        const std::string_view above = path.substr(0, slash);
        if (gone.contains(above) &&
            (item.is_deletable || above.find(kReplacement) == std::string_view::npos))
            return true;
    }
    return false;
}

// The folders deletions start from, each as written and as resolved: the home, then the search
// paths (expanded against it) for what was found outside it.
struct Roots {
    std::vector<std::string> home;
    std::vector<std::string> search;

    explicit Roots(const fs::path& home_dir) {
        add_forms(home, home_dir);
        const auto config = config::read_app_config();
        if (!config) return;
        for (const std::string& text : config->scan.search_paths) {
            const fs::path path = scanner::util::expand_path(text, home_dir);
            if (path.is_absolute()) add_forms(search, path);
        }
    }

    // The root of an item's path: the first form of the home or of a search path it lies at or
    // under; empty for none.
    std::string of(std::string_view item) const {
        for (const auto* forms : {&home, &search})
            for (const std::string& form : *forms)
                if (paths::is_within(item, form)) return form;
        return {};
    }
};

// The places the scanners open by name, where a link the user made is followed as the scan
// followed it: the home's Downloads folder, for its item and for the installers its large-files
// pass finds directly in it, and each package store's folder, for its item.
// Other items were found by walking, and their links are not followed. The Trash is out of every
// request's reach.
class NamedPlaces {
  public:
    explicit NamedPlaces(const fs::path& home)
        : downloads_(collapsed((home / cleaner::kDownloadsFolderName).native())) {}

    // The place `item`, whose path folded is `path`, was reached through by name; none for one
    // found by walking.
    std::optional<std::string> place_of(const models::ScanItem& item,
                                        const std::string& path) const {
        switch (item.category) {
            case models::Category::Downloads:
                if (path == downloads_) return downloads_;
                break;
            case models::Category::LargeFiles:
                if (item.description == scanner::large_files::kDownloadsPassDescription &&
                    paths::parent(path) == std::string_view(downloads_))
                    return downloads_;
                break;
            case models::Category::DevStores:
                // Every item of the stores is a store's folder, also where its own link leads
                // nowhere now and the stores no longer find it: reached as the place it is, its
                // link is never taken for the item.
                return path;
            default:
                break;
        }
        return std::nullopt;
    }

  private:
    std::string downloads_;
};

// Whether `path` is one of `bases` or lies under one, by text.
bool at_or_under_any(std::string_view path, const std::unordered_set<std::string_view>& bases) {
    if (bases.contains(path)) return true;
    for (std::size_t slash = path.rfind('/'); slash != std::string_view::npos && slash > 0;
         slash = path.rfind('/', slash - 1))
        if (bases.contains(path.substr(0, slash))) return true;
    return false;
}

}  // namespace

ScopedRequest scope_to_results(scan_cache::AppScanState& state,
                               std::span<const std::string> paths) {
    ScopedRequest scope;
    scope.refusals.assign(paths.size(), std::nullopt);
    const auto home = platform::home_dir();
    if (!home) {
        scope.allowed.assign(paths.begin(), paths.end());
        return scope;
    }
    const fs::path trash = platform::user_trash_dir(*home);
    const Protected guarded(*home);

    // What each path would be checked as, worked out before the results are locked.
    std::vector<std::optional<std::string>> clean(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (auto reason = cleaner::refusal_reason(paths[i], *home, trash)) {
            scope.refusals[i] = std::move(*reason);
            continue;
        }
        std::string text = collapsed(paths[i]);
        if (guarded.covers(text) || guarded.covers(resolved_form(text))) {
            scope.refusals[i] = kNotAmongResultsText;
            continue;
        }
        clean[i] = std::move(text);
    }
    // Per path, the item that allows it, its path folded as the requests are.
    std::vector<std::optional<std::string>> root(paths.size());
    std::vector<std::optional<models::ScanItem>> allowing(paths.size());
    {
        const auto items = state.items.lock();
        // In the requests' form: results stored under another spelling of the home still count.
        std::vector<std::string> folded;
        std::unordered_map<std::string_view, std::size_t> index;
        folded.reserve(items->size());
        for (const models::ScanItem& item : *items)
            if (item.is_deletable) folded.push_back(collapsed(item.path));
        for (std::size_t k = 0, n = 0; k < items->size(); ++k)
            if ((*items)[k].is_deletable) index.emplace(folded[n++], k);
        const std::unordered_set<std::string_view> roots(folded.begin(), folded.end());
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (!clean[i]) continue;
            root[i] = root_of(*clean[i], roots);
            if (root[i]) allowing[i] = (*items)[index.at(*root[i])];
        }
    }
    const NamedPlaces named(*home);
    std::vector<std::optional<std::string>> place(paths.size());
    // Under an item by its text is not enough: through a link on the way (a folder in Downloads
    // that points at Documents) the path would be another's. The walks follow no links, so what
    // they handed out lies under its item however the folders above both resolve; a place opened
    // by name was measured through its own link too.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!clean[i]) continue;
        if (!root[i]) {
            scope.refusals[i] = kNotAmongResultsText;
            continue;
        }
        place[i] = named.place_of(*allowing[i], *root[i]);
        // Where the item leads: a place opened by name through its own link too.
        const bool is_place = place[i] == *root[i];
        const std::string reached =
            is_place ? collapsed(scanner::util::canonical_or_same(*root[i]).native())
                     : resolved_form(*root[i]);
        // The item itself is what the page showed, unless it is a place whose own link now
        // leads into a folder no request may touch.
        const bool allowed = *clean[i] == *root[i]
                                 ? !(is_place && guarded.covers(reached))
                                 : paths::text_at_or_under(resolved_form(*clean[i]), reached);
        if (!allowed) scope.refusals[i] = kNotAmongResultsText;
    }
    const Roots roots(*home);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (scope.refusals[i]) continue;
        const bool downloads_item = *clean[i] == *root[i] &&
                                    allowing[i]->category == models::Category::Downloads &&
                                    place[i];
        const auto measured_at =
            downloads_item ? scanner::downloads::measured_at(*allowing[i]) : std::nullopt;
        // Taken whole, what came since its scan would go unseen.
        if (downloads_item && !measured_at) {
            scope.refusals[i] = kMeasuredAgainText;
            continue;
        }
        scope.allowed.push_back(paths[i]);
        // An item found by walking that is its search path itself is reached from above it, as
        // any: only a place opened by name is reached through its own link.
        std::string found_from = place[i] ? *place[i] : roots.of(*root[i]);
        if (!place[i] && found_from == *root[i]) found_from.clear();
        scope.roots.push_back(std::move(found_from));
        scope.measured_at.push_back(measured_at);
        scope.categories.push_back(allowing[i]->category);
        scope.item_paths.push_back(*root[i]);
    }
    return scope;
}

void add_refusals(models::DeleteResult& result, std::span<const std::string> requested,
                  const ScopedRequest& scope) {
    if (std::ranges::none_of(scope.refusals,
                             [](const auto& refusal) { return refusal.has_value(); }))
        return;
    // The worker's failures are in the order of the allowed paths; each goes back to the first
    // allowed path of its text not yet given one.
    std::vector<models::DeleteFailure> worker_failed = std::move(result.failed);
    std::vector<bool> placed(worker_failed.size(), false);
    result.failed.clear();
    std::size_t next = 0;
    for (std::size_t i = 0; i < requested.size(); ++i) {
        if (scope.refusals[i]) {
            result.failed.emplace_back(requested[i], *scope.refusals[i]);
            continue;
        }
        if (next < worker_failed.size() && worker_failed[next].first == requested[i]) {
            placed[next] = true;
            result.failed.push_back(std::move(worker_failed[next++]));
        }
    }
    for (std::size_t k = 0; k < worker_failed.size(); ++k)
        if (!placed[k]) result.failed.push_back(std::move(worker_failed[k]));
}

PrunedResults prune_deleted(scan_cache::AppScanState& state, const models::DeleteResult& result) {
    std::vector<std::string> went;
    for (const std::string& path : result.succeeded) went.push_back(collapsed(path));
    std::vector<std::string> gone = went;
    std::vector<std::string> failed;
    // Checked before the results are locked: the change below may not touch the disk.
    for (const auto& [path, error] : result.failed) {
        if (error.starts_with(kRefusedLead) || !path.starts_with('/')) continue;
        failed.push_back(collapsed(path));
        if (platform::is_missing(fs::path(path))) gone.push_back(failed.back());
    }
    if (gone.empty() && failed.empty()) return {};
    const std::unordered_set<std::string_view> went_set(went.begin(), went.end());
    const std::unordered_set<std::string_view> gone_set(gone.begin(), gone.end());
    const std::unordered_set<std::string_view> failed_set(failed.begin(), failed.end());

    // A failed path may have lost part of what lay under it: the items there whose own path has
    // vanished leave too. Looked up with no lock held.
    std::vector<std::string> below_failed;
    if (!failed_set.empty()) {
        const auto items = state.items.lock();
        for (const models::ScanItem& item : *items) {
            std::string path = collapsed(item.path);
            if (at_or_under_any(path, failed_set) && !goes_with_any(item, path, gone_set))
                below_failed.push_back(std::move(path));
        }
    }
    std::unordered_set<std::string> vanished;
    for (std::string& path : below_failed)
        if (scan_cache::path_vanished(path)) vanished.insert(std::move(path));
    if (gone_set.empty() && vanished.empty()) return {};

    PrunedResults pruned_results;
    std::vector<models::Category>& unforeseen = pruned_results.unforeseen;
    auto pruned = scan_cache::update_items(
        state,
        [&](std::vector<models::ScanItem>& items) {
            return std::erase_if(items, [&](const models::ScanItem& item) {
                       const std::string path = collapsed(item.path);
                       if (!goes_with_any(item, path, gone_set) && !vanished.contains(path))
                           return false;
                       if (!at_or_under_any(path, went_set) &&
                           std::ranges::find(unforeseen, item.category) == unforeseen.end())
                           unforeseen.push_back(item.category);
                       return true;
                   }) > 0;
        },
        scan_cache::ScanTime::Keep);
    if (!pruned) pruned_results.write_error = std::move(pruned.error());
    return pruned_results;
}

}  // namespace brindle::commands
