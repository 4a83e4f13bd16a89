#include "cleaner/path_checks.hpp"

#include <cerrno>

#include "paths/components.hpp"
#include "paths/text.hpp"
#include "platform/file_stat.hpp"
#include "platform/home.hpp"
#include "platform/system_folders.hpp"
#include "platform/trash_dir.hpp"
#include "scanner/util.hpp"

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

}  // namespace

DeleteTarget guarded_target(const std::string& path, const fs::path& home, const fs::path& trash) {
    DeleteTarget target{path, fs::path(path), std::nullopt, {}, std::nullopt, 0};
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
    if (name && parent_text) {
        target.name = std::string(*name);
        // Resolved once: what the tests below judge is where the deletion will act.
        if (auto parent = platform::real_path(*parent_text)) {
            forms.push_back((*parent / target.name).native());
            auto opened = platform::open_directory_without_links(*parent);
            const auto identity = opened ? platform::fd_identity(opened->get()) : std::nullopt;
            if (identity) {
                target.parent = SeenParent{*parent, identity->first, identity->second};
            } else if (!opened && means_changed(opened.error())) {
                // Resolved, and a link was in its place a moment later.
                target.refusal = kPathChangedText;
                return target;
            } else {
                target.parent_error = opened ? EIO : opened.error();
            }
        } else {
            target.parent_error = errno;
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
    return target;
}

std::optional<std::string> refusal_reason(std::string_view path, const fs::path& home,
                                          const fs::path& trash) {
    return guarded_target(std::string(path), home, trash).refusal;
}

std::vector<DeleteTarget> checked_targets(std::span<const std::string> paths) {
    const auto home = platform::home_dir();
    std::vector<DeleteTarget> targets;
    targets.reserve(paths.size());
    for (const std::string& path : paths) {
        if (!home) {
            DeleteTarget target{path, fs::path(path), "No home directory.", {}, std::nullopt, 0};
            targets.push_back(std::move(target));
        } else {
            targets.push_back(guarded_target(path, *home, platform::user_trash_dir(*home)));
        }
    }
    return targets;
}

std::string ParentLost::text() const {
    return changed ? std::string(kPathChangedText) : platform::os_error_text(error);
}

std::expected<platform::Fd, ParentLost> open_seen_parent(const DeleteTarget& target) {
    if (!target.parent) return std::unexpected(ParentLost{false, target.parent_error});
    auto opened = platform::open_directory_without_links(target.parent->folder);
    if (!opened) {
        if (means_changed(opened.error())) return std::unexpected(ParentLost{true, 0});
        return std::unexpected(ParentLost{false, opened.error()});
    }
    const auto identity = platform::fd_identity(opened->get());
    if (!identity || identity->first != target.parent->device ||
        identity->second != target.parent->inode) {
        return std::unexpected(ParentLost{true, 0});
    }
    return std::move(*opened);
}

}  // namespace brindle::cleaner
