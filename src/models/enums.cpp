#include "models/enums.hpp"

#include <cstddef>

namespace brindle::models {
namespace {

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

}  // namespace

std::string_view name(Category category) {
    return kCategoryNames[static_cast<std::size_t>(category)];
}
std::string_view name(Verdict verdict) { return kVerdictNames[static_cast<std::size_t>(verdict)]; }
std::string_view name(StoreKind kind) { return kStoreKindNames[static_cast<std::size_t>(kind)]; }
std::string_view name(BrowserKind kind) {
    return kBrowserKindNames[static_cast<std::size_t>(kind)];
}

}  // namespace brindle::models
