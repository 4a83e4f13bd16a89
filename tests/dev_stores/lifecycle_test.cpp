#include "dev_stores/lifecycle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dev_stores/cache.hpp"
#include "dev_stores/detection.hpp"
#include "dev_stores/listing.hpp"
#include "json/strict.hpp"
#include "models/events.hpp"
#include "models/json.hpp"
#include "scan_cache/scan_cache.hpp"
#include "scan_cache/store.hpp"
#include "scanner/summary.hpp"
#include "support/recording_sink.hpp"
#include "support/store_run.hpp"
#include "support/temp_home.hpp"
#include "support/threads.hpp"

namespace brindle::dev_stores {
namespace {

namespace fs = std::filesystem;
using models::ScanItem;
using models::StoreEntriesResult;
using models::StoreEntry;
using models::StoreKind;
using models::Verdict;
using testing::entry_paths;
using testing::write_file;

// A store whose inventory and recommended order are given, for the cap's arithmetic.
class FixedStore final : public DevStore {
  public:
    explicit FixedStore(InventoryResult entries) : entries_(std::move(entries)) {}
    StoreKind kind() const override { return StoreKind::Pnpm; }
    std::vector<StoreRoot> detect(const fs::path&) const override { return {}; }
    InventoryResult inventory(const StoreRoot&) const override { return entries_; }
    std::vector<StoreEntry> recommend(std::span<const StoreEntry> entries) const override {
        return {entries.begin(), entries.end()};
    }

  private:
    InventoryResult entries_;
};

std::string text(const fs::path& path) { return path.string(); }

std::optional<StoreEntriesResult> cached(const fs::path& root) {
    auto result = cache::load_result(StoreKind::Pnpm, text(root));
    EXPECT_TRUE(result) << result.error();
    return result ? *result : std::nullopt;
}

// The DevStores items of the home's detected roots, as the shared and persisted results.
void seed_results(scan_cache::AppScanState& state, const fs::path& home) {
    auto items = scan_roots(home, {}, std::nullopt);
    ASSERT_TRUE(items) << items.error();
    ASSERT_TRUE(scan_cache::persist_scan(state, *items, scanner::summarize_items(*items)));
}

std::vector<ScanItem> items_on_disk(const fs::path& home) {
    auto store =
        scan_cache::parse_store(testing::read_text(home / ".brindle" / "scan-results.json"));
    EXPECT_TRUE(store.has_value());
    return store ? store->items : std::vector<ScanItem>{};
}

std::optional<ScanItem> item_at(scan_cache::AppScanState& state, const fs::path& path) {
    auto items = state.items.lock();
    for (const ScanItem& item : *items)
        if (item.path == text(path)) return item;
    return std::nullopt;
}

std::string inventory_event(const fs::path& root, const StoreEntriesResult& result) {
    return models::to_json(models::StoreInventoryUpdated{text(root), result});
}

TEST(FinishInventory, CapsAtEightyAndCountsTheRemoveEntriesCutOff) {
    struct Case {
        std::size_t count;
        bool truncated;
        std::uint64_t hidden_remove;
    };
    for (const Case& c : {Case{80, false, 0}, Case{81, true, 1}}) {
        testing::TempHome home;
        const StoreRoot root{home / ".pnpm-store", "pnpm", "", StoreKind::Pnpm};
        std::vector<StoreEntry> entries(c.count);
        for (std::size_t i = 0; i < c.count; ++i) {
            entries[i].path = text(root.path / std::to_string(i));
            // Three Remove entries, the last entry one of them; a Keep claims to be deletable.
            const bool remove = i < 2 || i + 1 == c.count;
            entries[i].verdict = remove   ? Verdict::Remove
                                 : i == 2 ? Verdict::Keep
                                          : Verdict::Review;
            entries[i].is_deletable = i == 2;
        }

        auto result = finish_inventory(FixedStore(entries), root);
        ASSERT_TRUE(result) << result.error();
        ASSERT_EQ(result->entries.size(), 80u) << c.count;
        EXPECT_EQ(result->truncated, c.truncated) << c.count;
        EXPECT_EQ(result->hidden_remove, c.hidden_remove) << c.count;
        EXPECT_EQ(result->entries[0].path, entries[0].path);
        EXPECT_EQ(result->entries[79].path, entries[79].path);
        EXPECT_TRUE(result->entries[0].is_deletable);
        EXPECT_FALSE(result->entries[2].is_deletable);
        EXPECT_TRUE(result->entries[3].is_deletable);
        EXPECT_EQ(cached(root.path), *result) << c.count;
    }
}

TEST(FinishInventory, FailuresOfTheStoreOrTheSaveAreTheResult) {
    testing::TempHome home;
    const StoreRoot root{home / ".pnpm-store", "pnpm", "", StoreKind::Pnpm};
    auto failed = finish_inventory(FixedStore(std::unexpected("read pnpm store: gone")), root);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "read pnpm store: gone");
    EXPECT_EQ(cached(root.path), std::nullopt);

    testing::write_text(home / ".brindle/dev-stores", "a file where the folder goes");
    auto unsaved = finish_inventory(FixedStore(std::vector<StoreEntry>(1)), root);
    ASSERT_FALSE(unsaved);
    EXPECT_EQ(unsaved.error(), "create store cache dir: Not a directory");
}

// A home with the pnpm cache root `.cache/pnpm` holding the dlx cache (100 bytes) and the
// metadata cache (50 bytes).
class PnpmHome : public ::testing::Test {
  protected:
    PnpmHome() {
        write_file(dlx() / "pkg", 100);
        write_file(metadata() / "index", 50);
    }
    fs::path root() const { return home_ / ".cache/pnpm"; }
    fs::path dlx() const { return root() / "dlx"; }
    fs::path metadata() const { return root() / "metadata"; }
    // Puts a link to `outside` in the store caches' folder's place: every cache write then fails,
    // none of them through the link.
    void link_cache_folder(const fs::path& outside) const {
        fs::remove_all(home_ / ".brindle/dev-stores");
        testing::make_dir(home_ / ".brindle");
        fs::create_directory_symlink(outside, home_ / ".brindle/dev-stores");
    }

    testing::TempHome home_;
    scan_cache::AppScanState state_;
    testing::RecordingSink sink_;
};

TEST_F(PnpmHome, SecondRequestIsServedFromTheCacheUnderTheTextAsGiven) {
    auto first = list_entries_for_path(text(root()));
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(entry_paths(first->entries), (std::vector{text(dlx()), text(metadata())}));
    EXPECT_EQ(first->entries[0].name, "pnpm dlx cache");

    write_file(root() / "v11" / "meta", 10);
    auto second = list_entries_for_path(text(root()));
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*second, *first);

    // A trailing "/" names the same root but not the same cache key.
    auto fresh = list_entries_for_path(text(root()) + "/");
    ASSERT_TRUE(fresh) << fresh.error();
    EXPECT_EQ(fresh->entries.size(), 3u);
}

// A store entry swapped for a link to a folder elsewhere: the inventory stored while it was a
// folder is built again, and the link is an entry of its own size with nothing to browse.
TEST_F(PnpmHome, AnEntryThatIsNowALinkIsMeasuredAsItselfNotServedFromTheCache) {
    ASSERT_TRUE(list_entries_for_path(text(root())));
    fs::remove_all(dlx());
    write_file(home_ / "Documents" / "big", 5000);
    fs::create_directory_symlink(home_ / "Documents", dlx());

    auto listed = list_entries_for_path(text(root()));
    ASSERT_TRUE(listed) << listed.error();
    const auto link = std::ranges::find(listed->entries, text(dlx()), &models::StoreEntry::path);
    ASSERT_NE(link, listed->entries.end());
    EXPECT_EQ(link->size_bytes, (home_ / "Documents").string().size());
    EXPECT_FALSE(link->has_children);
}

TEST_F(PnpmHome, PathsThatAreNoDetectedRootFailAndAFolderInTheCachesPlaceIsNoCache) {
    for (const fs::path& path : {dlx(), home_ / ".pnpm-store", home_.path()}) {
        auto result = list_entries_for_path(text(path));
        ASSERT_FALSE(result) << path;
        EXPECT_EQ(result.error(), "No developer store registered for " + text(path));
    }
    testing::make_dir(home_ / ".brindle/dev-stores/pnpm.json");
    auto fresh = list_entries_for_path(text(root()));
    ASSERT_TRUE(fresh) << fresh.error();
    EXPECT_FALSE(fresh->entries.empty());
    EXPECT_TRUE(fs::is_directory(home_ / ".brindle/dev-stores/pnpm.json"));
}

// Destroyed with the warm-up thread's last hold of it, handing over what it received.
class HandOverSink final : public events::EventSink {
  public:
    explicit HandOverSink(std::promise<std::vector<testing::RecordedEvent>> done)
        : done_(std::move(done)) {}
    ~HandOverSink() override { done_.set_value(recorded_.events()); }
    void emit(std::string_view name, std::string_view payload) noexcept override {
        recorded_.emit(name, payload);
    }

  private:
    std::promise<std::vector<testing::RecordedEvent>> done_;
    testing::RecordingSink recorded_;
};

TEST_F(PnpmHome, WarmUpInventoriesEveryRootEmptyOnesTooAndAnnouncesEach) {
    testing::make_dir(home_ / ".pnpm-store");
    auto warmed = warm_all_inventories();
    ASSERT_TRUE(warmed) << warmed.error();
    ASSERT_EQ(warmed->size(), 2u);
    EXPECT_EQ((*warmed)[0], WarmedInventory(text(home_ / ".pnpm-store"), StoreEntriesResult{}));
    EXPECT_EQ((*warmed)[1].first, text(root()));
    EXPECT_EQ(cached(root()), (*warmed)[1].second);

    std::promise<std::vector<testing::RecordedEvent>> done;
    auto received = done.get_future();
    testing::JoinedThreads threads;
    ASSERT_TRUE(
        spawn_inventory_warmup(std::make_shared<HandOverSink>(std::move(done)), threads.starter()));
    ASSERT_EQ(received.wait_for(std::chrono::minutes(1)), std::future_status::ready);
    threads.join();
    const auto events = received.get();
    ASSERT_EQ(events.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(events[i].name, "store_inventory_updated");
        EXPECT_EQ(events[i].payload, inventory_event((*warmed)[i].first, (*warmed)[i].second));
    }
}

TEST_F(PnpmHome, WarmUpKeepsTheHomeItWasStartedInWhateverHomeIsSetLater) {
    // The thread is held back until another home is set, as the next test's fixture would.
    platform::Task held;
    const platform::ThreadStarter hold = [&](platform::Task body) {
        held = std::move(body);
        return std::expected<void, std::string>();
    };
    auto sink = std::make_shared<testing::RecordingSink>();
    ASSERT_TRUE(spawn_inventory_warmup(sink, hold));
    {
        testing::TempHome next;
        write_file(next / ".cache/pnpm/dlx/pkg", 1);
        held();
        EXPECT_FALSE(fs::exists(next / ".brindle"));
    }
    ASSERT_TRUE(cached(root()));
    EXPECT_EQ(entry_paths(cached(root())->entries), (std::vector{text(dlx()), text(metadata())}));
    ASSERT_EQ(sink->events().size(), 1u);
    EXPECT_EQ(sink->events()[0].payload, inventory_event(text(root()), *cached(root())));
}

TEST_F(PnpmHome, WarmUpLeavesOutRootsThatFailWithALineEach) {
    const testing::TempDir outside;
    link_cache_folder(outside.path());
    ::testing::internal::CaptureStderr();
    run_inventory_warmup(sink_);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "warm inventory " + text(root()) +
                       ": create store cache dir: Too many levels of symbolic links\n");
    EXPECT_TRUE(sink_.events().empty());
}

TEST_F(PnpmHome, RefreshRebuildsTheTouchedRootItsItemAndItsListings) {
    seed_results(state_, home_.path());
    auto listing = list_folders_for_path(text(root()));
    ASSERT_TRUE(listing) << listing.error();
    write_file(dlx() / "more", 25);

    const fs::path changed[] = {dlx() / "more"};
    refresh_for_changed_paths(sink_, state_, changed);

    auto inventory = cached(root());
    ASSERT_TRUE(inventory);
    EXPECT_EQ(inventory->entries[0].size_bytes, 125u);
    const auto item = item_at(state_, root());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->size_bytes, 175u);
    EXPECT_EQ(items_on_disk(home_.path()), std::vector{*item});

    const auto events = sink_.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].name, "store_inventory_updated");
    EXPECT_EQ(events[0].payload, inventory_event(root(), *inventory));
    EXPECT_EQ(events[1].name, "scan_item_found");
    EXPECT_EQ(events[1].payload, models::to_json(*item));
    EXPECT_EQ(events[2].name, "folder_listing_updated");
    auto relisted = cache::load_folder(text(root()));
    ASSERT_TRUE(relisted && *relisted);
    EXPECT_EQ(relisted->value().folders.at(0).size_bytes, 125u);
    EXPECT_EQ(events[2].payload,
              models::to_json(models::FolderListingUpdated{text(root()), **relisted}));
}

TEST_F(PnpmHome, RefreshTouchesRootsAtUnderOrAboveAChangeOnceEach) {
    testing::make_dir(home_ / ".pnpm-store/v10");
    testing::make_dir(home_ / ".npm/_cacache");
    struct Case {
        std::vector<fs::path> changed;
        std::vector<std::string> refreshed;
    };
    const std::string store = text(home_ / ".pnpm-store");
    const std::string npm = text(home_ / ".npm");
    const Case cases[] = {
        {{home_.path()}, {store, text(root()), npm}},
        {{root() / "dlx2", root(), home_ / ".pnpm-store/v10/x"}, {store, text(root())}},
        {{home_ / ".npm/_cacache/index-v5", root() / "dlx"}, {text(root()), npm}},
        {{home_ / ".cache/pnpm-other", home_ / ".pnpm", home_ / ".npmrc"}, {}},
    };
    for (const Case& c : cases) {
        testing::RecordingSink sink;
        refresh_for_changed_paths(sink, state_, c.changed);
        std::vector<std::string> refreshed;
        for (const auto& event : sink.named("store_inventory_updated")) {
            auto payload = json::parse(event.payload);
            ASSERT_TRUE(payload);
            refreshed.push_back((*payload)["path"].get<std::string>());
        }
        EXPECT_EQ(refreshed, c.refreshed);
        // No item in the results: nothing measured into them, nothing persisted.
        EXPECT_TRUE(sink.named("scan_item_found").empty());
    }
    EXPECT_FALSE(fs::exists(home_ / ".brindle/scan-results.json"));
}

// Runs `during` on the refreshing thread when the inventory is announced, that is after the
// refresh looked at the results and before it measures the root.
class InterleavingSink final : public events::EventSink {
  public:
    explicit InterleavingSink(std::function<void()> during) : during_(std::move(during)) {}
    void emit(std::string_view name, std::string_view payload) noexcept override {
        if (name == "store_inventory_updated" && during_) std::exchange(during_, nullptr)();
        recorded_.emit(name, payload);
    }
    testing::RecordingSink recorded_;

  private:
    std::function<void()> during_;
};

TEST_F(PnpmHome, RefreshLeavesAnItemThatAnotherWriterChangedMeanwhile) {
    seed_results(state_, home_.path());
    write_file(dlx() / "more", 25);
    // A prune after a deletion measured the store while the refresh was walking it.
    InterleavingSink sink([&] {
        ASSERT_TRUE(scan_cache::update_items(
            state_,
            [](std::vector<ScanItem>& items) {
                items.at(0).size_bytes = 7;
                return true;
            },
            scan_cache::ScanTime::Stamp));
    });

    const fs::path changed[] = {dlx() / "more"};
    refresh_for_changed_paths(sink, state_, changed);

    const auto item = item_at(state_, root());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->size_bytes, 7u);
    EXPECT_EQ(items_on_disk(home_.path()), std::vector{*item});
    EXPECT_EQ(sink.recorded_.named("store_inventory_updated").size(), 1u);
    EXPECT_TRUE(sink.recorded_.named("scan_item_found").empty());
}

// A refresh, a prune of the root's loose files and a drain merging and pruning another category,
// all at once. A size update that copied the list and persisted it later would bring a pruned
// item back or drop a merge.
TEST_F(PnpmHome, RefreshPruneAndMergesAtOnceLoseNoChange) {
    seed_results(state_, home_.path());
    testing::make_dir(home_ / "dots");
    const std::string dots = text(home_ / "dots");
    constexpr int kRounds = 30;
    std::vector<std::string> failures;
    std::mutex failures_mutex;
    auto fail = [&](std::string error) {
        std::lock_guard lock(failures_mutex);
        failures.push_back(std::move(error));
    };

    std::thread refresher([&] {
        testing::RecordingSink sink;
        const fs::path changed[] = {root()};
        for (int round = 0; round < kRounds; ++round)
            refresh_for_changed_paths(sink, state_, changed);
    });
    std::thread pruner([&] {
        const std::vector<std::string> deleted = {text(root())};
        for (int round = 0; round < kRounds; ++round)
            if (auto result = prune_entries_after_delete(state_, deleted); !result)
                fail(result.error());
    });
    std::thread drain([&] {
        for (int round = 0; round < kRounds; ++round) {
            const std::string doomed = std::to_string(round) + "-doomed";
            ScanItem gone;
            gone.id = doomed;
            gone.category = models::Category::Dotfiles;
            gone.path = dots;
            ScanItem kept = gone;
            kept.id = std::to_string(round) + "-kept";
            if (auto merged = scan_cache::merge_category_scoped(state_, models::Category::Dotfiles,
                                                                {gone, kept}, std::nullopt);
                !merged)
                fail(merged.error());
            const std::string ids[] = {doomed};
            if (auto pruned = scan_cache::prune_items(state_, {}, ids); !pruned)
                fail(pruned.error());
        }
    });
    refresher.join();
    pruner.join();
    drain.join();

    EXPECT_EQ(failures, std::vector<std::string>{});
    const auto cached = scan_cache::snapshot(state_);
    ASSERT_TRUE(cached);
    ASSERT_EQ(cached->items.size(), 2u);
    EXPECT_EQ(cached->items[0].path, text(root()));
    EXPECT_EQ(cached->items[0].size_bytes, 150u);
    EXPECT_EQ(cached->items[1].id, std::to_string(kRounds - 1) + "-kept");
    EXPECT_EQ(cached->summary, scanner::summarize_items(cached->items));
    EXPECT_EQ(items_on_disk(home_.path()), cached->items);
}

TEST_F(PnpmHome, RefreshWhoseSaveFailsStillUpdatesTheSize) {
    seed_results(state_, home_.path());
    const testing::TempDir outside;
    link_cache_folder(outside.path());
    write_file(metadata() / "more", 5);

    const fs::path changed[] = {metadata()};
    refresh_for_changed_paths(sink_, state_, changed);

    const auto item = item_at(state_, root());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->size_bytes, 155u);
    EXPECT_EQ(items_on_disk(home_.path()), std::vector{*item});
    const auto events = sink_.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "scan_item_found");
}

// `.cache/pnpm` as above, its inventory cached and its item in the results.
class PnpmPrune : public PnpmHome {
  protected:
    void SetUp() override {
        seed_results(state_, home_.path());
        ASSERT_TRUE(list_entries_for_path(text(root())));
    }
    models::PruneStoreResult prune(const std::vector<std::string>& deleted) {
        auto result = prune_entries_after_delete(state_, deleted);
        EXPECT_TRUE(result) << result.error();
        return result ? *result : models::PruneStoreResult{};
    }
};

TEST_F(PnpmPrune, OneEntryLeavesTheRestAndTheNewSize) {
    fs::remove_all(dlx());
    const auto result = prune({text(dlx())});

    EXPECT_EQ(entry_paths(result.remaining), std::vector{text(metadata())});
    ASSERT_TRUE(result.parent);
    EXPECT_EQ(result.parent->size_bytes, 50u);
    EXPECT_EQ(item_at(state_, root()), result.parent);
    EXPECT_EQ(items_on_disk(home_.path()), std::vector{*result.parent});
    EXPECT_EQ(result.summary.total_bytes, 50u);
    EXPECT_EQ(cached(root())->entries, result.remaining);
}

TEST_F(PnpmPrune, AnItemPathEndingInASlashStillOwnsWhatLiesInIt) {
    ASSERT_TRUE(scan_cache::update_items(
        state_,
        [&](std::vector<ScanItem>& items) {
            items.at(0).path += "/";
            return true;
        },
        scan_cache::ScanTime::Keep));
    fs::remove_all(dlx());
    const auto result = prune({text(dlx())});
    ASSERT_TRUE(result.parent);
    EXPECT_EQ(result.parent->path, text(root()) + "/");
    EXPECT_EQ(result.parent->size_bytes, 50u);
}

TEST_F(PnpmPrune, TheLastEntryOrTheFolderItselfTakesTheStoreAway) {
    enum class Gone { Entries, Folder, AllButTheFolder };
    for (const Gone gone : {Gone::Entries, Gone::Folder, Gone::AllButTheFolder}) {
        SCOPED_TRACE(static_cast<int>(gone));
        if (gone == Gone::Folder) {
            fs::remove_all(root());
            prune({text(root())});
        } else if (gone == Gone::AllButTheFolder) {
            // The root's own path is sent, but the folder stays: it counts as gone once it
            // measures 0.
            fs::remove_all(dlx());
            fs::remove_all(metadata());
            ASSERT_TRUE(fs::is_directory(root()));
            const auto result = prune({text(root())});
            EXPECT_FALSE(result.parent);
        } else {
            fs::remove_all(dlx());
            fs::remove_all(metadata());
            const auto result = prune({text(dlx()), text(metadata())});
            EXPECT_TRUE(result.remaining.empty());
            EXPECT_FALSE(result.parent);
            EXPECT_EQ(result.summary, models::ScanSummary{});
        }
        EXPECT_EQ(item_at(state_, root()), std::nullopt);
        EXPECT_TRUE(items_on_disk(home_.path()).empty());
        EXPECT_EQ(cached(root()), std::nullopt);
        // Back to a store with an item and a cached inventory for the next round.
        write_file(dlx() / "pkg", 100);
        write_file(metadata() / "index", 50);
        SetUp();
    }
}

TEST_F(PnpmPrune, OnlyTheRootsLooseFilesKeepTheStoreAndDropItsInventory) {
    write_file(root() / "loose.log", 30);
    seed_results(state_, home_.path());
    ASSERT_EQ(item_at(state_, root())->size_bytes, 180u);
    fs::remove(root() / "loose.log");
    const auto result = prune({text(root())});

    ASSERT_TRUE(result.parent);
    EXPECT_EQ(result.parent->size_bytes, 150u);
    EXPECT_EQ(item_at(state_, root()), result.parent);
    EXPECT_EQ(entry_paths(result.remaining), (std::vector{text(dlx()), text(metadata())}));
    EXPECT_EQ(cached(root()), std::nullopt);
}

TEST_F(PnpmPrune, PathsInNoStoreReturnTheSummaryAndStillDropTouchedListings) {
    const fs::path elsewhere = home_ / "projects/app";
    write_file(elsewhere / "sub/file", 7);
    ASSERT_TRUE(list_folders_for_path(text(elsewhere)));
    const auto before = scan_cache::snapshot(state_);
    ASSERT_TRUE(before);

    for (const std::vector<std::string>& deleted :
         {std::vector<std::string>{}, std::vector{text(elsewhere / "sub")}}) {
        const auto result = prune(deleted);
        EXPECT_TRUE(result.remaining.empty());
        EXPECT_FALSE(result.parent);
        EXPECT_EQ(result.summary, before->summary);
    }
    EXPECT_EQ(cache::load_folder(text(elsewhere)).value(), std::nullopt);
    EXPECT_EQ(scan_cache::snapshot(state_), before);
    EXPECT_TRUE(cached(root()));
}

TEST_F(PnpmPrune, PathsInTwoStoresHandleEachOwnerInItemOrder) {
    const fs::path store = home_ / ".pnpm-store";
    write_file(store / "v3/pkg", 40);
    write_file(store / "v10/pkg", 60);
    seed_results(state_, home_.path());
    ASSERT_TRUE(list_entries_for_path(text(store)));

    fs::remove_all(dlx());
    fs::remove_all(store / "v3");
    const auto result = prune({text(dlx()), text(store / "v3")});

    // `.pnpm-store` comes first in the results, so it answers.
    EXPECT_EQ(entry_paths(result.remaining), std::vector{text(store / "v10")});
    ASSERT_TRUE(result.parent);
    EXPECT_EQ(result.parent->path, text(store));
    EXPECT_EQ(result.parent->size_bytes, 60u);
    EXPECT_EQ(item_at(state_, root())->size_bytes, 50u);
    EXPECT_EQ(entry_paths(cached(root())->entries), std::vector{text(metadata())});
    EXPECT_EQ(result.summary.total_bytes, 110u);
    EXPECT_EQ(result.summary, scan_cache::snapshot(state_)->summary);
}

TEST_F(PnpmPrune, PathsInStoresOfTwoKindsEachLeaveTheirOwnKindsInventory) {
    const fs::path npm = home_ / ".npm";
    write_file(npm / "_cacache/index", 30);
    write_file(npm / "_npx/abc/pkg", 20);
    seed_results(state_, home_.path());
    ASSERT_TRUE(list_entries_for_path(text(npm)));

    fs::remove_all(npm / "_npx/abc");
    fs::remove_all(dlx());
    const auto result = prune({text(npm / "_npx/abc"), text(dlx())});

    // The pnpm root comes first in the results, so it answers.
    ASSERT_TRUE(result.parent);
    EXPECT_EQ(result.parent->path, text(root()));
    EXPECT_EQ(entry_paths(result.remaining), std::vector{text(metadata())});
    auto npm_cached = cache::load_result(StoreKind::Npm, text(npm));
    ASSERT_TRUE(npm_cached && *npm_cached);
    EXPECT_EQ(entry_paths((*npm_cached)->entries), std::vector{text(npm / "_cacache")});
    EXPECT_EQ(entry_paths(cached(root())->entries), std::vector{text(metadata())});
    EXPECT_EQ(item_at(state_, npm)->size_bytes, 30u);
    EXPECT_EQ(result.summary.total_bytes, 80u);
    EXPECT_EQ(items_on_disk(home_.path()), scan_cache::snapshot(state_)->items);
}

TEST_F(PnpmPrune, ARootWhoseItemIsAlreadyGoneHasItsInventoryCleared) {
    const std::string paths[] = {text(root())};
    ASSERT_TRUE(scan_cache::prune_items(state_, paths, {}));
    fs::remove_all(root());

    const auto result = prune({text(root())});
    EXPECT_TRUE(result.remaining.empty());
    EXPECT_FALSE(result.parent);
    EXPECT_EQ(cached(root()), std::nullopt);
}

// The cache's folder a link: nothing is written through it, and the prune stops there.
TEST_F(PnpmPrune, ACacheErrorStopsThePrune) {
    const testing::TempDir outside;
    link_cache_folder(outside.path());
    auto result = prune_entries_after_delete(state_, std::vector{text(dlx())});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "create store cache dir: Too many levels of symbolic links");
    EXPECT_TRUE(fs::is_empty(outside.path()));
}

}  // namespace
}  // namespace brindle::dev_stores
