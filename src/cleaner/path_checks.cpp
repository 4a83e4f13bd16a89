#include "cleaner/path_checks.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "paths/components.hpp"
#include "paths/text.hpp"
#include "places/places.hpp"
#include "platform/file_stat.hpp"
#include "platform/home.hpp"
#include "platform/system_folders.hpp"
#include "platform/trash_dir.hpp"
#include "scanner/util.hpp"
#include "text/lossy.hpp"

namespace brindle::cleaner {
namespace {

namespace fs = std::filesystem;

// Whether a failed no-link open of a resolved folder means that something else is in its place
// now: a link (ELOOP) or a file (ENOTDIR) on the way.
bool means_changed(int error) { return error == ELOOP || error == ENOTDIR; }

std::vector<std::string> forms_of_folder(const fs::path& folder) {
    std::vector<std::string> forms{folder.native()};
    if (auto resolved = platform::real_path(folder)) forms.push_back(resolved->native());
    return forms;
}

bool has_dot_component(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part == "." || part == "..") return true;
        start = end + 1;
    }
    return false;
}

std::optional<std::string> refusal_of_form(const std::string& form,
                                           const std::vector<std::string>& homes,
                                           const std::vector<std::string>& trashes) {
    if (paths::components(form).size() == 1) return "Refused: \"/\" is never removed.";
    for (const std::string& home_form : homes) {
        if (paths::is_within(home_form, form)) {
            return "Refused: the path is the home folder or holds it.";
        }
        // A home may itself lie in a system folder (/var/home on some systems): what is inside
        // it has the home's own rules.
        if (scanner::util::is_never_touch_scan_path(home_form, form) ||
            (platform::is_system_folder_path(form) && !paths::is_within(form, home_form))) {
            return "Refused: the path lies in a folder that is never touched.";
        }
    }
    for (const std::string& trash_form : trashes) {
        if (paths::components(form) == paths::components(trash_form)) {
            return "Refused: the path is the Trash folder.";
        }
    }
    return std::nullopt;
}

// The text with single separators and none at the end: "/a//b/" is "/a/b".
std::string collapsed(const fs::path& path) { return paths::with_single_separators(path.native()); }

// The forms of `folder` a path may be written under: as given and resolved, single separators.
std::vector<std::string> written_forms(const fs::path& folder) {
    std::vector<std::string> forms{collapsed(folder)};
    if (auto resolved = platform::real_path(folder)) {
        std::string form = collapsed(*resolved);
        if (form != forms.front()) forms.push_back(std::move(form));
    }
    return forms;
}

// The one of `forms` that `clean` lies strictly below.
std::optional<std::string> form_above(std::string_view clean,
                                      const std::vector<std::string>& forms) {
    for (const std::string& form : forms)
        if (form != clean && paths::is_within(clean, form)) return form;
    return std::nullopt;
}

// The path's root by the rule of `guarded_target`, as written in the path's text, and whether it
// is the home.
std::pair<std::string, bool> root_for(std::string_view clean, const fs::path& home,
                                      const fs::path& root) {
    if (!root.empty()) {
        if (auto form = form_above(clean, written_forms(root))) {
            const std::vector<std::string> homes = written_forms(home);
            return {*form, std::ranges::find(homes, *form) != homes.end()};
        }
    }
    if (auto form = form_above(clean, written_forms(home))) return {*form, true};
    return {"/", false};
}

// The shown path of a link met on the way: the root as the path writes it, then what lies below.
std::string link_text(std::string_view root_shown, std::string_view below) {
    std::string shown(root_shown);
    if (!shown.ends_with('/')) shown += '/';
    return std::string(kThroughLinkText) + text::lossy_utf8(shown + std::string(below));
}

// Whether `clean` is the root itself, in one of the root's written forms.
bool is_own_root(std::string_view clean, const fs::path& root) {
    if (root.empty()) return false;
    const std::vector<std::string> forms = written_forms(root);
    return std::ranges::find(forms, clean) != forms.end();
}

// The refusal of the place `shown` whose way failed to resolve with `error`: ELOOP for links in
// a loop, anything else for nothing there.
std::string nowhere_text(int error, std::string_view shown) {
    return std::string(error == ELOOP ? kPlaceLoopText : kPlaceNowhereText) +
           text::lossy_utf8(shown);
}

// A root resolved and opened without following a link, with its identity, or why it was not.
struct OpenedRoot {
    fs::path real;
    platform::Fd fd;
    std::optional<platform::FolderIdentity> identity;
    // Why the path is refused: a link or a file in the root's place a moment after it was
    // resolved (`kPathChangedText`), a link on the way that is not followed (`kThroughLinkText`),
    // or a place that leads elsewhere than its scan reached (`kPlaceElsewhereText`).
    std::optional<std::string> refusal;
    int error = 0;
};

// The root `shown` (single separators) resolved once and opened as the scans reach where they
// start (`platform::open_place`): one below the home from the home, any other (the home, a
// search path, "/") resolved with every link in its path. A link on the way from the home is
// followed only where the last scan of the place reached the folder it now leads to through a
// link (`places::reached`), so that a folder swapped for a link since the scan, or a link of a
// chain swapped for another, leads nowhere.
OpenedRoot open_root(std::string_view shown, const fs::path& home) {
    std::string base(shown);
    std::string_view below;
    if (auto form = form_above(shown, written_forms(home))) {
        below = shown.substr(form->size() + (form->ends_with('/') ? 0 : 1));
        base = std::move(*form);
    }
    OpenedRoot opened;
    auto place = platform::open_place(base, below, places::reached(shown));
    if (!place) {
        const platform::PlaceFailure& failure = place.error();
        if (failure.elsewhere)
            opened.refusal = std::string(kPlaceElsewhereText) + text::lossy_utf8(shown);
        else if (failure.nowhere)
            opened.refusal = nowhere_text(failure.error, shown);
        else if (failure.link)
            opened.refusal = std::string(kThroughLinkText) + text::lossy_utf8(*failure.link);
        else if (means_changed(failure.error))
            opened.refusal = kPathChangedText;
        else
            opened.error = failure.error;
        return opened;
    }
    opened.identity = platform::fd_identity(place->fd.get());
    if (!opened.identity) {
        opened.error = EIO;
        return opened;
    }
    opened.real = std::move(place->real);
    opened.fd = std::move(place->fd);
    return opened;
}

// A path below its root (`root_for`), reached from the root resolved once: every folder down to
// the path's own opened without following a link. Adds the place acted on to `forms`; gives a
// refusal, sets `through_link` for a link on the way, or `parent_error` where the folder cannot
// be reached.
std::optional<std::string> reach_below_root(DeleteTarget& target, const std::string& clean,
                                            const fs::path& home, const fs::path& root,
                                            std::vector<std::string>& forms,
                                            std::optional<std::string>& through_link) {
    const auto [root_shown, root_is_home] = root_for(clean, home, root);
    // The folders between the root and the entry, as the text writes them.
    const std::string_view rest =
        std::string_view(clean).substr(root_shown.size() + (root_shown == "/" ? 0 : 1));
    const std::size_t cut =
        rest.size() > target.name.size() ? rest.size() - target.name.size() - 1 : 0;
    const std::string below(rest.substr(0, cut));
    target.contents_only = root_is_home && below.empty() && target.name == kDownloadsFolderName;
    // Resolved once: what the tests judge is where the deletion will act.
    const OpenedRoot opened = open_root(root_shown, home);
    if (opened.refusal) return opened.refusal;
    if (!opened.identity) {
        target.parent_error = opened.error;
        return std::nullopt;
    }
    const fs::path& root_real = opened.real;
    forms.push_back(
        (below.empty() ? root_real / target.name : root_real / below / target.name).native());
    auto folder = platform::open_directory_below(opened.fd.get(), below);
    if (!folder) {
        if (folder.error().link)
            through_link = link_text(root_shown, *folder.error().link);
        else
            target.parent_error = folder.error().error;
        return std::nullopt;
    }
    const auto identity = platform::fd_identity(folder->get());
    if (!identity) {
        target.parent_error = EIO;
        return std::nullopt;
    }
    target.parent =
        SeenParent{root_shown, root_real,       opened.identity->first, opened.identity->second,
                   below,      identity->first, identity->second};
    return std::nullopt;
}

// A place its scan reached through a link (`places::reached`), as the path `clean` of its own
// root, in the folder `shown_parent`: reached as a whole (`open_root`), judged by where it leads.
// Where its own entry in the folder its way resolves to is that folder, the entry is the target
// as any; else a link of its own (or a chain of them) leads there, and the target is what that
// folder holds (`through_own_link`). Adds the places acted on to `forms`.
std::optional<std::string> reach_recorded_place(DeleteTarget& target, const std::string& clean,
                                                const std::string& shown_parent,
                                                const fs::path& home,
                                                std::vector<std::string>& forms) {
    OpenedRoot place = open_root(clean, home);
    if (place.refusal) return place.refusal;
    if (!place.identity) {
        target.parent_error = place.error;
        return std::nullopt;
    }
    forms.push_back(place.real.native());
    const std::vector<std::string> homes = written_forms(home);
    const bool in_home = std::ranges::find(homes, shown_parent) != homes.end();
    if (const auto parent_real = platform::real_path(shown_parent)) {
        if (auto parent = platform::open_directory_without_links(*parent_real)) {
            struct stat st {};
            const auto parent_identity = platform::fd_identity(parent->get());
            if (parent_identity &&
                ::fstatat(parent->get(), target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISDIR(st.st_mode) &&
                platform::FolderIdentity{st.st_dev, st.st_ino} == *place.identity) {
                const auto [device, inode] = *parent_identity;
                target.parent =
                    SeenParent{shown_parent, *parent_real, device, inode, {}, device, inode};
                target.contents_only = in_home && target.name == kDownloadsFolderName;
                forms.push_back((*parent_real / target.name).native());
                return std::nullopt;
            }
        }
    }
    const auto [device, inode] = *place.identity;
    target.parent = SeenParent{clean, std::move(place.real), device, inode, {}, device, inode};
    target.through_own_link = true;
    target.contents_only = true;
    return std::nullopt;
}

// A path that is its own root, reached as the scans reach where they start: its folder resolved
// (`open_root`), then the entry without following it. A link there that leads to a folder is
// followed only as its scan followed it (`reach_recorded_place`); else the path is refused
// naming it. Adds the place acted on to `forms`; gives a refusal, or sets `parent_error` where
// the place cannot be reached.
std::optional<std::string> reach_own_root(DeleteTarget& target, const std::string& clean,
                                          std::string_view parent_text, const fs::path& home,
                                          std::vector<std::string>& forms) {
    const std::string shown_parent = paths::with_single_separators(parent_text);
    if (places::reached(clean))
        return reach_recorded_place(target, clean, shown_parent, home, forms);
    const OpenedRoot parent = open_root(shown_parent, home);
    if (parent.refusal) return parent.refusal;
    if (!parent.identity) {
        target.parent_error = parent.error;
        return std::nullopt;
    }
    const fs::path& parent_real = parent.real;
    const auto [parent_device, parent_inode] = *parent.identity;
    target.parent = SeenParent{shown_parent, parent_real,   parent_device, parent_inode,
                               {},           parent_device, parent_inode};
    const std::vector<std::string> homes = written_forms(home);
    target.contents_only = target.name == kDownloadsFolderName &&
                           std::ranges::find(homes, shown_parent) != homes.end();
    forms.push_back((parent_real / target.name).native());
    const auto entry = platform::file_stat(parent_real / target.name, /*follow_links=*/false);
    if (!entry || entry->type != platform::FileType::Symlink) return std::nullopt;
    // A link to anything but a folder is an entry like any other; one that leads nowhere is not
    // what the scan measured there, and stays.
    const auto folder = platform::real_path(clean);
    if (!folder) {
        const int error = errno;
        target.parent.reset();
        if (error == ENOENT || error == ELOOP) return nowhere_text(error, clean);
        target.parent_error = error;
        return std::nullopt;
    }
    const auto folder_stat = platform::file_stat(*folder, /*follow_links=*/false);
    if (!folder_stat || folder_stat->type != platform::FileType::Directory) return std::nullopt;
    // Reached again through the link: from the home, where no scan recorded reaching a folder
    // through it, it is not followed.
    OpenedRoot opened = open_root(clean, home);
    target.parent.reset();
    if (opened.refusal) return opened.refusal;
    if (!opened.identity) {
        target.parent_error = opened.error;
        return std::nullopt;
    }
    const auto [device, inode] = *opened.identity;
    forms.push_back(opened.real.native());
    target.parent = SeenParent{clean, std::move(opened.real), device, inode, {}, device, inode};
    target.through_own_link = true;
    target.contents_only = true;
    return std::nullopt;
}

}  // namespace

DeleteTarget guarded_target(const std::string& path, const fs::path& home, const fs::path& trash,
                            const fs::path& root) {
    DeleteTarget target;
    target.path = path;
    target.on_disk = fs::path(path);
    // Checked first: the system would act on the text before the NUL, the tests on all of it.
    if (path.find('\0') != std::string::npos) {
        target.refusal = "Refused: the path contains a NUL byte.";
        return target;
    }
    if (!path.starts_with('/')) {
        target.refusal = "Refused: the path is not absolute.";
        return target;
    }
    if (has_dot_component(path)) {
        target.refusal = "Refused: the path has a \".\" or \"..\" component.";
        return target;
    }
    const std::string_view trimmed = paths::without_trailing_separators(path);
    const auto name = paths::last_component(trimmed);
    const auto parent_text = paths::parent(trimmed);
    std::vector<std::string> forms{path};
    std::optional<std::string> through_link;
    if (name && parent_text) {
        target.name = std::string(*name);
        // Only for the tests below: where the path's text leads, links and all.
        if (auto parent = platform::real_path(*parent_text))
            forms.push_back((*parent / target.name).native());
        const std::string clean = paths::with_single_separators(trimmed);
        if (is_own_root(clean, root)) {
            if (auto refusal = reach_own_root(target, clean, *parent_text, home, forms)) {
                target.refusal = std::move(refusal);
                return target;
            }
        } else {
            if (auto refusal = reach_below_root(target, clean, home, root, forms, through_link)) {
                target.refusal = std::move(refusal);
                return target;
            }
        }
    }
    const std::vector<std::string> homes = forms_of_folder(home);
    const std::vector<std::string> trashes = forms_of_folder(trash);
    for (const std::string& form : forms) {
        if (auto refusal = refusal_of_form(form, homes, trashes)) {
            target.refusal = std::move(refusal);
            target.parent.reset();
            return target;
        }
    }
    if (through_link) target.refusal = std::move(through_link);
    return target;
}

std::optional<std::string> refusal_reason(std::string_view path, const fs::path& home,
                                          const fs::path& trash) {
    auto refusal = guarded_target(std::string(path), home, trash).refusal;
    // Links on the way are judged by the worker from the path's own root.
    if (refusal && refusal->starts_with(kThroughLinkText)) return std::nullopt;
    return refusal;
}

std::vector<DeleteTarget> checked_targets(
    std::span<const std::string> paths, std::span<const std::string> roots,
    std::span<const std::optional<std::int64_t>> measured_at) {
    const auto home = platform::home_dir();
    std::vector<DeleteTarget> targets;
    targets.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!home) {
            DeleteTarget target;
            target.path = paths[i];
            target.on_disk = fs::path(paths[i]);
            target.refusal = "No home directory.";
            targets.push_back(std::move(target));
        } else {
            const fs::path root = i < roots.size() ? fs::path(roots[i]) : fs::path();
            targets.push_back(
                guarded_target(paths[i], *home, platform::user_trash_dir(*home), root));
            if (targets.back().contents_only && i < measured_at.size())
                targets.back().measured_at = measured_at[i];
        }
    }
    return targets;
}

std::string ParentLost::text() const {
    if (link) return std::string(kThroughLinkText) + text::lossy_utf8(*link);
    return changed ? std::string(kPathChangedText) : platform::os_error_text(error);
}

std::expected<platform::Fd, ParentLost> open_seen_parent(const DeleteTarget& target) {
    if (!target.parent)
        return std::unexpected(ParentLost{false, std::nullopt, target.parent_error});
    const SeenParent& seen = *target.parent;
    auto root = platform::open_directory_without_links(seen.root);
    if (!root) {
        if (means_changed(root.error())) return std::unexpected(ParentLost{true, std::nullopt, 0});
        return std::unexpected(ParentLost{false, std::nullopt, root.error()});
    }
    const auto root_identity = platform::fd_identity(root->get());
    if (!root_identity || root_identity->first != seen.root_device ||
        root_identity->second != seen.root_inode)
        return std::unexpected(ParentLost{true, std::nullopt, 0});
    auto folder = platform::open_directory_below(root->get(), seen.below);
    if (!folder) {
        if (const auto& link = folder.error().link) {
            std::string shown = seen.root_shown;
            if (!shown.ends_with('/')) shown += '/';
            return std::unexpected(ParentLost{false, shown + *link, 0});
        }
        if (means_changed(folder.error().error))
            return std::unexpected(ParentLost{true, std::nullopt, 0});
        return std::unexpected(ParentLost{false, std::nullopt, folder.error().error});
    }
    const auto identity = platform::fd_identity(folder->get());
    if (!identity || identity->first != seen.device || identity->second != seen.inode)
        return std::unexpected(ParentLost{true, std::nullopt, 0});
    return std::move(*folder);
}

std::expected<platform::Fd, ParentLost> open_seen_folder(const DeleteTarget& target) {
    auto parent = open_seen_parent(target);
    if (!parent) return std::unexpected(std::move(parent.error()));
    // Reached through its own link: the folder that link named is the one opened.
    if (target.through_own_link) return parent;
    auto folder = platform::open_directory_below(parent->get(), target.name);
    if (folder) return std::move(*folder);
    if (folder.error().link) {
        const std::string_view shown = paths::without_trailing_separators(target.path);
        return std::unexpected(ParentLost{false, std::string(shown), 0});
    }
    return std::unexpected(ParentLost{false, std::nullopt, folder.error().error});
}

bool target_exists(const DeleteTarget& target) {
    auto parent = open_seen_parent(target);
    if (!parent) return false;
    if (target.through_own_link) return true;
    struct stat st {};
    return ::fstatat(parent->get(), target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace brindle::cleaner
