#include "cleaner/path_checks.hpp"

#include "paths/components.hpp"
#include "paths/text.hpp"
#include "platform/file_stat.hpp"
#include "platform/home.hpp"
#include "platform/trash_dir.hpp"
#include "scanner/util.hpp"

namespace brindle::cleaner {
namespace {

namespace fs = std::filesystem;

// The path as given and, where its parent resolves, with the parent resolved.
std::vector<std::string> forms_of_path(std::string_view path) {
    std::vector<std::string> forms{std::string(path)};
    const fs::path as_path{std::string(paths::without_trailing_separators(path))};
    if (auto parent = platform::real_path(as_path.parent_path())) {
        forms.push_back((*parent / as_path.filename()).native());
    }
    return forms;
}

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

}  // namespace

std::optional<std::string> refusal_reason(std::string_view path, const fs::path& home,
                                          const fs::path& trash) {
    if (!path.starts_with('/')) return "Refused: the path is not absolute.";
    if (has_dot_component(path)) return "Refused: the path has a \".\" or \"..\" component.";
    const std::vector<std::string> homes = forms_of_folder(home);
    const std::vector<std::string> trashes = forms_of_folder(trash);
    for (const std::string& form : forms_of_path(path)) {
        if (paths::components(form).size() == 1) return "Refused: \"/\" is never removed.";
        for (const std::string& home_form : homes) {
            if (paths::is_within(home_form, form)) {
                return "Refused: the path is the home folder or holds it.";
            }
            if (scanner::util::is_never_touch_scan_path(home_form, form)) {
                return "Refused: the path lies in a folder that is never touched.";
            }
        }
        for (const std::string& trash_form : trashes) {
            if (paths::components(form) == paths::components(trash_form)) {
                return "Refused: the path is the Trash folder.";
            }
        }
    }
    return std::nullopt;
}

std::vector<DeleteTarget> checked_targets(std::span<const std::string> paths) {
    const auto home = platform::home_dir();
    std::vector<DeleteTarget> targets;
    targets.reserve(paths.size());
    for (const std::string& path : paths) {
        DeleteTarget target{path, fs::path(path), std::nullopt};
        if (!home) {
            target.refusal = "No home directory.";
        } else {
            target.refusal = refusal_reason(path, *home, platform::user_trash_dir(*home));
        }
        targets.push_back(std::move(target));
    }
    return targets;
}

}  // namespace brindle::cleaner
