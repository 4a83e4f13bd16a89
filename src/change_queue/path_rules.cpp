#include "change_queue/path_rules.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "change_queue/coalesce.hpp"
#include "dev_stores/entry_path.hpp"
#include "paths/components.hpp"
#include "paths/text.hpp"
#include "platform/home.hpp"
#include "platform/trash_dir.hpp"
#include "scanner/dev_cache.hpp"
#include "scanner/util.hpp"
#include "text/lossy.hpp"

namespace brindle::change_queue {

namespace {

namespace fs = std::filesystem;
using models::Category;

struct SubstringRule {
    Category category;
    std::span<const std::string_view> needles;
};

constexpr std::array<std::string_view, 2> kSystemCache = {"/Library/Caches", "/Library/Logs"};
constexpr std::array<std::string_view, 2> kBackups = {"MobileSync", "Backup"};
constexpr std::array<std::string_view, 1> kAppSupport = {"/Library/Application Support"};
constexpr std::array<std::string_view, 2> kDeveloperTools = {"/Library/Developer", "Xcode"};
constexpr std::array<std::string_view, 15> kDevStores = {
    "/.npm", "/.pnpm",      "/pnpm",       "/Caches/Yarn", "/.yarn",
    "/.bun", "/Caches/pip", "/.cache/pip", "/.cargo",      "/.gradle",
    "/.m2",  "/.cocoapods", "/.nvm",       "/.pyenv",      "/.rbenv",
};
constexpr std::array<std::string_view, 9> kBrowser = {
    "Safari", "Chrome",  "Firefox",        "Arc",     "Chromium",
    "Brave",  "Vivaldi", "Microsoft Edge", "edgemac",
};
constexpr std::array<std::string_view, 1> kDormantApps = {"/Applications/"};

// Rules 2 to 8, in order.
const std::array<SubstringRule, 7> kSubstringRules = {{
    {Category::SystemCache, kSystemCache},
    {Category::Backups, kBackups},
    {Category::AppSupport, kAppSupport},
    {Category::DeveloperTools, kDeveloperTools},
    {Category::DevStores, kDevStores},
    {Category::Browser, kBrowser},
    {Category::DormantApps, kDormantApps},
}};

constexpr std::array<std::string_view, 4> kOwnFolders = {"/.brindle", "/.ambervale",
                                                         "/.config/brindle", "/.config/ambervale"};

bool contains_any(std::string_view text, std::span<const std::string_view> needles) {
    return std::ranges::any_of(needles, [&](std::string_view n) { return text.contains(n); });
}

bool is_dotfile_name(std::string_view native) {
    const std::optional<std::string_view> name = paths::last_component(native);
    return name && *name != ".." && text::is_valid_utf8(*name) && name->starts_with('.');
}

bool is_in_user_trash(const fs::path& path) {
    const std::optional<fs::path> home = platform::home_dir();
    if (!home) return false;
    return paths::is_within(path.native(), platform::user_trash_dir(*home).native());
}

}  // namespace

std::vector<Category> categories_for_path(const fs::path& path) {
    const std::string text = paths::path_text(path.native());
    std::vector<Category> out;
    // An invalid UTF-8 component is never a folder name of the table, in lossy text or raw.
    if (std::ranges::any_of(paths::components(path.native()),
                            scanner::dev_cache::is_dev_cache_dir_name))
        out.push_back(Category::DevCache);
    for (const SubstringRule& rule : kSubstringRules)
        if (contains_any(text, rule.needles)) out.push_back(rule.category);
    if (is_dotfile_name(path.native())) out.push_back(Category::Dotfiles);
    if (text.contains("/Downloads/") || text.ends_with("/Downloads"))
        out.push_back(Category::Downloads);
    if (is_in_user_trash(path)) out.push_back(Category::Trash);
    return out;
}

bool is_ignored_watch_path(const fs::path& path) {
    return contains_any(dev_stores::entry_path_string(path.native()), kOwnFolders);
}

std::vector<fs::path> suppression_roots(std::span<const std::string> paths) {
    std::vector<fs::path> listed;
    for (const std::string& given : paths) {
        listed.push_back(scanner::util::canonical_or_same(given));
        if (std::optional<std::string> parent = paths::parent(given); parent && !parent->empty())
            listed.push_back(scanner::util::canonical_or_same(*parent));
    }
    return change_queue::ancestor_roots(listed);
}

}  // namespace brindle::change_queue
