/*
 * Gives each models enumeration a text name and a JSON name table. Writing uses one name per
 * value, looked up by the value's position. Reading uses a list of accepted name/value pairs. Most
 * accepted lists are built at compile time from the written names. The one for Category is written
 * out by hand because it also reads an older alias.
 */
#include "models/enums.hpp"

#include <cstddef>
#include <utility>

#include "models/tables.hpp"

namespace brindle::models {
namespace {

// Each array lists names in the enum's declaration order, since name() indexes it by the
// underlying value. For example, StoreKind::Cargo (5) gives "cargo".
constexpr std::array<std::string_view, 12> kCategoryNames = {
    "Dotfiles", "DevCache", "DormantApps", "AppSupport", "DeveloperTools", "SystemCache",
    "Browser",  "Backups",  "LargeFiles",  "DevStores",  "Downloads",      "Trash",
};
constexpr std::array<std::string_view, 3> kVerdictNames = {"Remove", "Review", "Keep"};
constexpr std::array<std::string_view, 16> kStoreKindNames = {
    "pnpm",      "npm", "yarn",  "bun",   "pip",      "cargo", "gradle",   "maven",
    "cocoapods", "nvm", "pyenv", "rbenv", "homebrew", "go",    "composer", "docker",
};
constexpr std::array<std::string_view, 9> kBrowserKindNames = {
    "chrome", "edge", "brave", "arc", "vivaldi", "chromium", "opera", "firefox", "safari",
};

// The names a reader accepts, in declaration order.
template <class E, std::size_t N>
constexpr std::array<std::pair<std::string_view, E>, N> accepted_names(
    const std::array<std::string_view, N>& names, const std::array<E, N>& values) {
    // Pairs the i-th name with the i-th value. Both arrays must be in the same declaration order,
    // or a name would read as the wrong value.
    std::array<std::pair<std::string_view, E>, N> accepted{};
    for (std::size_t i = 0; i < N; ++i) accepted[i] = {names[i], values[i]};
    return accepted;
}

// Older files call DevCache "NodeModules"; it is read, listed right after DevCache, never written.
constexpr std::array<std::pair<std::string_view, Category>, 13> kCategoryAccepted = {{
    {"Dotfiles", Category::Dotfiles},
    {"DevCache", Category::DevCache},
    {"NodeModules", Category::DevCache},
    {"DormantApps", Category::DormantApps},
    {"AppSupport", Category::AppSupport},
    {"DeveloperTools", Category::DeveloperTools},
    {"SystemCache", Category::SystemCache},
    {"Browser", Category::Browser},
    {"Backups", Category::Backups},
    {"LargeFiles", Category::LargeFiles},
    {"DevStores", Category::DevStores},
    {"Downloads", Category::Downloads},
    {"Trash", Category::Trash},
}};
// Built at compile time; these three kinds accept exactly their written names, with no aliases.
constexpr auto kVerdictAccepted = accepted_names(kVerdictNames, kAllVerdicts);
constexpr auto kStoreKindAccepted = accepted_names(kStoreKindNames, kAllStoreKinds);
constexpr auto kBrowserKindAccepted = accepted_names(kBrowserKindNames, kAllBrowserKinds);

}  // namespace

std::string_view name(Category category) {
    // An index into kCategoryNames, so a value read through the "NodeModules" alias is written
    // back as "DevCache".
    return kCategoryNames[static_cast<std::size_t>(category)];
}
std::string_view name(Verdict verdict) { return kVerdictNames[static_cast<std::size_t>(verdict)]; }
std::string_view name(StoreKind kind) { return kStoreKindNames[static_cast<std::size_t>(kind)]; }
std::string_view name(BrowserKind kind) {
    return kBrowserKindNames[static_cast<std::size_t>(kind)];
}

const json::EnumNames<Category>& json_enum_names(json::Tag<Category>) {
    // kCategoryAccepted has 13 pairs for the 12 names, because of the "NodeModules" alias.
    static const json::EnumNames<Category> names{"Category", kCategoryNames, kCategoryAccepted};
    return names;
}
const json::EnumNames<Verdict>& json_enum_names(json::Tag<Verdict>) {
    static const json::EnumNames<Verdict> names{"Verdict", kVerdictNames, kVerdictAccepted};
    return names;
}
const json::EnumNames<StoreKind>& json_enum_names(json::Tag<StoreKind>) {
    static const json::EnumNames<StoreKind> names{"StoreKind", kStoreKindNames, kStoreKindAccepted};
    return names;
}
const json::EnumNames<BrowserKind>& json_enum_names(json::Tag<BrowserKind>) {
    static const json::EnumNames<BrowserKind> names{"BrowserKind", kBrowserKindNames,
                                                    kBrowserKindAccepted};
    return names;
}

}  // namespace brindle::models
