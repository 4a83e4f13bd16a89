#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace brindle::models {

// The twelve scan categories, in declaration order (not the order scans run in).
enum class Category : std::uint8_t {
    Dotfiles,
    DevCache,
    DormantApps,
    AppSupport,
    DeveloperTools,
    SystemCache,
    Browser,
    Backups,
    LargeFiles,
    DevStores,
    Downloads,
    Trash,
};

// What the producer recommends for a finding; Remove sorts first.
enum class Verdict : std::uint8_t {
    Remove,
    Review,
    Keep,
};

// Package-store kinds; the first twelve have a store, in this order.
enum class StoreKind : std::uint8_t {
    Pnpm,
    Npm,
    Yarn,
    Bun,
    Pip,
    Cargo,
    Gradle,
    Maven,
    Cocoapods,
    Nvm,
    Pyenv,
    Rbenv,
    Homebrew,
    Go,
    Composer,
    Docker,
};

// Browsers whose caches the system knows.
enum class BrowserKind : std::uint8_t {
    Chrome,
    Edge,
    Brave,
    Arc,
    Vivaldi,
    Chromium,
    Opera,
    Firefox,
    Safari,
};

// Every value of each enumeration, in declaration order.
inline constexpr std::array<Category, 12> kAllCategories = {
    Category::Dotfiles,       Category::DevCache,    Category::DormantApps, Category::AppSupport,
    Category::DeveloperTools, Category::SystemCache, Category::Browser,     Category::Backups,
    Category::LargeFiles,     Category::DevStores,   Category::Downloads,   Category::Trash,
};
inline constexpr std::array<Verdict, 3> kAllVerdicts = {Verdict::Remove, Verdict::Review,
                                                        Verdict::Keep};
inline constexpr std::array<StoreKind, 16> kAllStoreKinds = {
    StoreKind::Pnpm,      StoreKind::Npm,   StoreKind::Yarn,     StoreKind::Bun,
    StoreKind::Pip,       StoreKind::Cargo, StoreKind::Gradle,   StoreKind::Maven,
    StoreKind::Cocoapods, StoreKind::Nvm,   StoreKind::Pyenv,    StoreKind::Rbenv,
    StoreKind::Homebrew,  StoreKind::Go,    StoreKind::Composer, StoreKind::Docker,
};
inline constexpr std::array<BrowserKind, 9> kAllBrowserKinds = {
    BrowserKind::Chrome, BrowserKind::Edge,    BrowserKind::Brave,
    BrowserKind::Arc,    BrowserKind::Vivaldi, BrowserKind::Chromium,
    BrowserKind::Opera,  BrowserKind::Firefox, BrowserKind::Safari,
};

// The value's name ("DevCache", "pnpm", "safari"): its JSON form and its text form everywhere
// else (log details, file names, identifiers). Never "NodeModules".
std::string_view name(Category category);
std::string_view name(Verdict verdict);
std::string_view name(StoreKind kind);
std::string_view name(BrowserKind kind);

}  // namespace brindle::models
