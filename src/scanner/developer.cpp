/*
 * Collects DeveloperTools items from fixed folders under the home: the subfolders of four Xcode
 * and Simulator locations, then Docker Desktop's container folder as one item. scan_developer goes
 * through the location table in order and lists each location that exists. It passes each
 * subfolder through the never-touch, exclude and scope tests, then builds an item with make_item.
 * Docker is checked last, with the same tests but as a single folder.
 */
#include "scanner/developer.hpp"

#include <string_view>

#include "models/item_id.hpp"
#include "paths/text.hpp"
#include "platform/dir_listing.hpp"
#include "platform/file_stat.hpp"
#include "scanner/util.hpp"

namespace brindle::scanner::developer {
namespace {

namespace fs = std::filesystem;
using models::Verdict;

// One table row. `relative` is joined to the home, and `name_prefix` goes before each subfolder's
// name in the item's name. `error_prefix` starts the failure text when the location cannot be
// listed.
struct Location {
    std::string_view relative;
    std::string_view name_prefix;
    std::string_view fallback;  // stands in for a folder name that is not valid UTF-8
    Verdict verdict;
    std::string_view description;
    std::string_view error_prefix;
};

// Every subfolder of a location gets that row's verdict and description.
constexpr Location kLocations[] = {
    {"Library/Developer/Xcode/DerivedData", "DerivedData ", "project", Verdict::Remove,
     "Xcode build products; safe to delete (will rebuild).", "read DerivedData: "},
    {"Library/Developer/Xcode/Archives", "Xcode Archive ", "archive", Verdict::Review,
     "Old app archive; verify you do not need it.", "read Archives: "},
    {"Library/Developer/Xcode/iOS DeviceSupport", "iOS DeviceSupport ", "device", Verdict::Remove,
     "Device support symbols; Xcode can re-download when needed.", "read DeviceSupport: "},
    {"Library/Developer/CoreSimulator/Devices", "Simulator ", "sim", Verdict::Review,
     "iOS Simulator device data; big but may be in use.", "read Simulators: "},
};

constexpr std::string_view kDockerFolder = "Library/Containers/com.docker.docker";

// The size comes from dir_size_cached, with no minimum applied. `last_modified` stays unset when
// the modification time cannot be read.
models::ScanItem make_item(const fs::path& path, std::string name, Verdict verdict,
                           std::string_view description) {
    models::ScanItem item;
    item.id = models::new_item_id();
    item.category = models::Category::DeveloperTools;
    item.name = std::move(name);
    item.path = paths::path_text(path.native());
    item.size_bytes = util::dir_size_cached(path).bytes;
    if (auto mtime = util::file_mtime_unix(path)) item.last_modified = *mtime;
    item.verdict = verdict;
    item.description = std::string(description);
    item.is_deletable = paths::text_is_exact(path.native());
    item.has_children = false;
    return item;
}

}  // namespace

CategoryResult scan_developer(const fs::path& home, std::span<const std::string> exclude_paths,
                              ScopeList scope) {
    const util::ExcludeList excludes(exclude_paths, home);
    const util::NeverTouchTest never_touch(home);
    std::vector<models::ScanItem> items;
    for (const Location& location : kLocations) {
        const fs::path root = home / location.relative;
        // Links are followed. A location that does not exist is skipped silently, unlike one that
        // exists but cannot be listed.
        if (!platform::file_stat(root, true)) continue;
        // Listed before the scope is looked at: a location that cannot be read fails every scan.
        auto children = platform::list_directory(root);
        if (!children)
            return std::unexpected(std::string(location.error_prefix) + children.error());
        for (const platform::DirChild& child : *children) {
            // Plain files lying directly in a location never become items.
            if (!child.is_directory) continue;
            if (never_touch.matches(child.path.native()) || excludes.contains(child.path)) continue;
            // A null scope means no restriction. Otherwise the subfolder must touch at least one
            // scope path.
            if (scope && !util::path_touches_any(child.path, *scope)) continue;
            std::string name(location.name_prefix);
            name += paths::name_or(child.path.native(), location.fallback);
            models::ScanItem item =
                make_item(child.path, std::move(name), location.verdict, location.description);
            // Only the table locations are tied to Xcode; the Docker item leaves `related_app`
            // unset.
            item.related_app = "Xcode";
            items.push_back(std::move(item));
        }
    }

    const fs::path docker = home / kDockerFolder;
    // Here the scope is tested before the existence check, so a scoped-out Docker folder is never
    // stat'ed. A missing Docker folder only ends the scan with the items gathered so far.
    if (scope && !util::path_touches_any(docker, *scope)) return items;
    if (!platform::file_stat(docker, true)) return items;
    if (never_touch.matches(docker.native()) || excludes.contains(docker)) return items;
    items.push_back(make_item(docker, "Docker Desktop data", Verdict::Review,
                              "Docker Desktop container data; review before deleting."));
    return items;
}

}  // namespace brindle::scanner::developer
