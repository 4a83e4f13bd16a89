#include "scanner/dotfiles.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "models/item_id.hpp"
#include "paths/app_data_dir.hpp"
#include "paths/text.hpp"
#include "platform/dir_listing.hpp"
#include "scanner/app_bundles.hpp"
#include "scanner/util.hpp"
#include "text/lower.hpp"

namespace brindle::scanner::dotfiles {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kKeepList[] = {
    ".ssh",    ".gnupg",        ".gitconfig",    ".gitignore_global", ".zshrc",   ".zsh_history",
    ".bashrc", ".bash_profile", ".bash_history", ".config",           ".local",   ".vimrc",
    ".vim",    ".emacs",        ".emacs.d",      ".profile",          ".inputrc", ".cups",
    ".Trash"};

constexpr std::string_view kNoRelatedApp =
    "No related installed app was found for this dot-directory.";

// The application's own folders are never offered: deleting one loses its data or the delete
// log. Only the names as the application writes them: on a case-sensitive volume ".Brindle" is
// some other program's folder.
bool is_own_folder(std::string_view name) {
    return std::ranges::find(paths::own_home_folder_names(), name) !=
           paths::own_home_folder_names().end();
}

struct App {
    fs::path path;
    std::string stem;  // file name without its last extension, lower case
};

const App* related_app(const std::string& key, const std::vector<App>& apps) {
    if (key.empty()) return nullptr;
    for (const App& app : apps) {
        if (app.stem.find(key) != std::string::npos || key.find(app.stem) != std::string::npos)
            return &app;
        if (key == "vscode" && app.stem.find("code") != std::string::npos &&
            app.stem.find("studio") != std::string::npos)
            return &app;
    }
    return nullptr;
}

models::ScanItem make_item(const fs::path& dir, std::string name, std::string description,
                           std::optional<std::string> related) {
    models::ScanItem item;
    item.id = models::new_item_id();
    item.category = models::Category::Dotfiles;
    item.name = std::move(name);
    item.path = paths::path_text(dir.native());
    item.size_bytes = util::dir_size_cached(dir).bytes;
    if (auto mtime = util::file_mtime_unix(dir)) item.last_modified = *mtime;
    item.verdict = models::Verdict::Review;
    item.description = std::move(description);
    item.related_app = std::move(related);
    item.is_deletable = paths::text_is_exact(dir.native());
    item.has_children = false;
    return item;
}

}  // namespace

CategoryResult scan_dotfiles(const fs::path& home, std::span<const std::string> exclude_paths,
                             ScopeList scope) {
    const std::vector<fs::path> folders = app_bundles::application_folders(home);
    return scan_dotfiles(home, exclude_paths, scope, folders);
}

CategoryResult scan_dotfiles(const fs::path& home, std::span<const std::string> exclude_paths,
                             ScopeList scope, std::span<const fs::path> application_folders) {
    std::vector<App> apps;
    for (const fs::path& folder : application_folders) {
        for (fs::path& bundle : app_bundles::bundles_in(folder)) {
            std::string stem = text::lower_case(bundle.stem().native());
            apps.push_back(App{std::move(bundle), std::move(stem)});
        }
    }

    // A missing home, or a file in its place, fails the scan: it is not an empty home.
    auto children = platform::list_directory(home);
    if (!children) return std::unexpected("read home: " + children.error());
    std::vector<fs::path> candidates;
    // A link in the home is no dot-directory: what it leads to (a cache moved to another disk)
    // is found where a scanner opens it by name, and no pick here reaches a whole other disk.
    for (platform::DirChild& child : *children) {
        if (child.kind == platform::EntryKind::Directory)
            candidates.push_back(std::move(child.path));
    }

    const util::ExcludeList excludes(exclude_paths, home);
    const util::NeverTouchTest never_touch(home);
    std::vector<models::ScanItem> items;
    for (const fs::path& dir : candidates) {
        std::string name = paths::name_text(dir.native());
        if (name.empty() || name.front() != '.') continue;
        if (std::ranges::find(kKeepList, name) != std::end(kKeepList)) continue;
        if (is_own_folder(name)) continue;
        if (never_touch.matches(dir.native())) continue;
        if (excludes.contains(dir)) continue;
        if (scope && !util::path_touches_any(dir, *scope)) continue;

        const std::string key = text::lower_case(
            std::string_view(name).substr(std::min(name.size(), name.find_first_not_of('.'))));
        const App* app = apps.empty() ? nullptr : related_app(key, apps);
        if (app == nullptr) {
            items.push_back(make_item(dir, std::move(name), std::string(kNoRelatedApp), {}));
            continue;
        }
        auto age = util::file_age_days(dir);
        if (!age || *age < 366) continue;
        const std::string app_text = paths::path_text(app->path.native());
        items.push_back(make_item(
            dir, std::move(name),
            "Related app exists (" + app_text + "), but this folder looks stale (>365 days old).",
            app_text));
    }
    return items;
}

}  // namespace brindle::scanner::dotfiles
