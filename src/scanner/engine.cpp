#include "scanner/engine.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models/json.hpp"
#include "platform/home.hpp"
#include "scanner/summary.hpp"
#include "walk_index/walk_index.hpp"

namespace brindle::scanner {

namespace {

using models::Category;

struct CategoryEntry {
    Category category;
    std::string_view label;
};

constexpr std::array<CategoryEntry, 12> kCategories{{
    {Category::Dotfiles, "dotfiles"},
    {Category::DormantApps, "dormant_apps"},
    {Category::AppSupport, "app_support"},
    {Category::DeveloperTools, "developer_tools"},
    {Category::DevStores, "dev_stores"},
    {Category::SystemCache, "system_cache"},
    {Category::DevCache, "dev_cache"},
    {Category::Browser, "browser"},
    {Category::Backups, "backups"},
    {Category::LargeFiles, "large_files"},
    {Category::Downloads, "downloads"},
    {Category::Trash, "trash"},
}};

constexpr std::array<Category, 12> kOrder = [] {
    std::array<Category, 12> order{};
    for (std::size_t i = 0; i < kCategories.size(); ++i) order[i] = kCategories[i].category;
    return order;
}();

constexpr std::string_view kNoHome = "Could not resolve user home directory.";

// Only membership counts: the order and repeats of `enabled` change nothing.
std::vector<Category> categories_to_run(const std::vector<Category>& enabled) {
    std::vector<Category> run;
    for (Category category : kOrder) {
        bool wanted = enabled.empty();
        for (Category e : enabled) wanted = wanted || e == category;
        if (wanted) run.push_back(category);
    }
    return run;
}

// One engine call's state: what it collected and the lazily detected store folders.
class Scan {
  public:
    Scan(const ScannerTable& table, events::EventSink& sink, const std::atomic<bool>& cancel,
         const models::ScanConfig& config, bool emit_items, const ScanScope& scope,
         walk_index::WalkIndex* walk_index, std::span<const models::ScanItem> previous_items,
         std::filesystem::path home)
        : table_(table),
          sink_(sink),
          cancel_(cancel),
          config_(config),
          emit_items_(emit_items),
          scope_(scope.list()),
          walk_index_(walk_index),
          previous_items_(previous_items),
          home_(std::move(home)) {}

    std::expected<ScanOutcome, std::string> run() {
        if (walk_index_ != nullptr) walk_index_->start_walk();
        for (Category category : categories_to_run(config_.enabled_categories)) {
            if (cancelled()) break;
            std::string_view label = category_label(category);
            send_progress(sink_, label, "", items_.size(), bytes_);
            CategoryResult found = call_scanner(category, label);
            if (!found) return std::unexpected(std::move(found.error()));
            if (!collect(std::move(*found), label)) break;
        }
        models::ScanSummary summary = summarize_items(items_);
        return ScanOutcome{std::move(items_), std::move(summary)};
    }

  private:
    bool cancelled() const { return cancel_.load(std::memory_order_acquire); }

    // Appends the scanner's items in order; false when the scan was cancelled meanwhile.
    bool collect(std::vector<models::ScanItem> found, std::string_view label) {
        for (auto& item : found) {
            if (emit_items_) sink_.emit("scan_item_found", models::to_json(item));
            bytes_ += item.size_bytes;
            items_.push_back(std::move(item));
            if (items_.size() % 25 == 0)
                send_progress(sink_, label, items_.back().path, items_.size(), bytes_);
            if (cancelled()) return false;
        }
        return true;
    }

    // The plain list, as configured.
    std::span<const std::string> plain_excludes() const { return config_.exclude_paths; }

    // A fresh copy of the configured list followed by the store folders, which are detected on
    // first need and at most once per call.
    std::vector<std::string> excludes_with_store_folders() {
        if (!store_folders_) {
            store_folders_.emplace();
            if (table_.known_store_exclude_strings)
                *store_folders_ = table_.known_store_exclude_strings(home_);
        }
        std::vector<std::string> list = config_.exclude_paths;
        list.insert(list.end(), store_folders_->begin(), store_folders_->end());
        return list;
    }

    // Calls the category's entry with the arguments the contract gives it; an empty entry gives
    // no items and costs no store-folder detection.
    CategoryResult call_scanner(Category category, std::string_view label) {
        const ScannerTable& t = table_;
        auto none = [] { return CategoryResult(std::vector<models::ScanItem>{}); };
        auto plain = [&](const ExcludeScanner& scan) {
            return scan ? scan(home_, plain_excludes(), scope_) : none();
        };
        auto with_stores = [&](const ExcludeScanner& scan) {
            return scan ? scan(home_, excludes_with_store_folders(), scope_) : none();
        };
        auto scope_only = [&](const ScopeScanner& scan) {
            return scan ? scan(home_, scope_) : none();
        };
        switch (category) {
            case Category::Dotfiles:
                return with_stores(t.dotfiles);
            case Category::DormantApps:
                if (!t.dormant_apps) return none();
                return t.dormant_apps(home_, config_.app_unused_threshold_days, scope_);
            case Category::AppSupport:
                return with_stores(t.app_support);
            case Category::DeveloperTools:
                return plain(t.developer);
            case Category::DevStores:
                return plain(t.dev_stores);
            case Category::SystemCache:
                return with_stores(t.system_cache);
            case Category::DevCache: {
                if (!t.dev_cache) return none();
                ScanProgressContext progress{sink_, label, items_.size(), bytes_};
                return t.dev_cache(home_, config_.search_paths, excludes_with_store_folders(),
                                   cancel_, scope_, walk_index_, previous_items_, progress);
            }
            case Category::Browser:
                return plain(t.browser);
            case Category::Backups:
                return plain(t.backups);
            case Category::LargeFiles:
                if (!t.large_files) return none();
                return t.large_files(home_, config_.large_file_threshold_bytes,
                                     excludes_with_store_folders(), cancel_, scope_, walk_index_,
                                     previous_items_);
            case Category::Downloads:
                return scope_only(t.downloads);
            case Category::Trash:
                return scope_only(t.trash);
        }
        return none();
    }

    const ScannerTable& table_;
    events::EventSink& sink_;
    const std::atomic<bool>& cancel_;
    const models::ScanConfig& config_;
    bool emit_items_;
    ScopeList scope_;
    walk_index::WalkIndex* walk_index_;
    std::span<const models::ScanItem> previous_items_;
    std::filesystem::path home_;
    std::optional<std::vector<std::string>> store_folders_;
    std::vector<models::ScanItem> items_;
    std::uint64_t bytes_ = 0;
};

}  // namespace

std::span<const Category> category_order() { return kOrder; }

std::string_view category_label(Category category) {
    for (const auto& entry : kCategories)
        if (entry.category == category) return entry.label;
    return {};
}

std::expected<ScanOutcome, std::string> run_scan(const ScannerTable& table, events::EventSink& sink,
                                                 const std::atomic<bool>& cancel,
                                                 models::ScanConfig config, bool emit_items,
                                                 ScanScope scope, walk_index::WalkIndex* walk_index,
                                                 std::span<const models::ScanItem> previous_items) {
    std::optional<std::filesystem::path> home = platform::home_dir();
    if (!home) return std::unexpected(std::string(kNoHome));
    Scan scan(table, sink, cancel, config, emit_items, scope, walk_index, previous_items,
              std::move(*home));
    return scan.run();
}

std::expected<ScanOutcome, std::string> run_scan(events::EventSink& sink,
                                                 const std::atomic<bool>& cancel,
                                                 models::ScanConfig config, bool emit_items,
                                                 ScanScope scope, walk_index::WalkIndex* walk_index,
                                                 std::span<const models::ScanItem> previous_items) {
    return run_scan(default_scanner_table(), sink, cancel, std::move(config), emit_items,
                    std::move(scope), walk_index, previous_items);
}

}  // namespace brindle::scanner
