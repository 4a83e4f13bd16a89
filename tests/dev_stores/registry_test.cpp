/*
 * Checks the store registry. all_stores and store_for must match the order of
 * models::kAllStoreKinds, and a store's default recommend and classify must sort entries and pass
 * them through without changing any field.
 */
#include "dev_stores/registry.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brindle::dev_stores {
namespace {

using models::StoreEntry;
using models::StoreKind;
using models::Verdict;

TEST(Registry, TwelveStoresInKindOrder) {
    auto stores = all_stores();
    ASSERT_EQ(stores.size(), 12u);
    for (std::size_t i = 0; i < stores.size(); ++i)
        EXPECT_EQ(stores[i]->kind(), models::kAllStoreKinds[i]);
}

TEST(Registry, StoreForEachKind) {
    for (StoreKind kind : models::kAllStoreKinds) {
        auto store = store_for(kind);
        // Only kinds whose underlying value is below 12 have a store; any later kind must give
        // null.
        if (static_cast<int>(kind) < 12) {
            ASSERT_NE(store, nullptr) << models::name(kind);
            EXPECT_EQ(store->kind(), kind);
        } else {
            EXPECT_EQ(store, nullptr) << models::name(kind);
        }
    }
}

TEST(Registry, StoresWithoutCommandsOfferNone) {
    for (StoreKind kind : {StoreKind::Cargo, StoreKind::Gradle, StoreKind::Maven, StoreKind::Nvm,
                           StoreKind::Pyenv, StoreKind::Rbenv})
        EXPECT_TRUE(store_for(kind)->maintenance_commands().empty()) << models::name(kind);
}

// Every field is filled, so comparing whole entries catches any field that recommend alters.
StoreEntry entry(const char* name, Verdict verdict, std::uint64_t size) {
    StoreEntry out;
    out.id = std::string("id-") + name;
    out.name = name;
    out.path = std::string("/h/") + name;
    out.size_bytes = size;
    out.last_modified = 42;
    out.verdict = verdict;
    out.reason = "r";
    out.is_deletable = verdict == Verdict::Keep;  // deliberately odd: must survive unchanged
    out.has_children = true;
    return out;
}

TEST(DefaultRecommend, SortsByVerdictThenSizeAndKeepsEverythingElse) {
    auto store = store_for(StoreKind::Gradle);
    // Empty input gives empty output.
    EXPECT_TRUE(store->recommend({}).empty());

    const std::vector<StoreEntry> input = {
        entry("keep-5g", Verdict::Keep, 5'000'000'000),
        entry("review-1k", Verdict::Review, 1'000),
        entry("remove-10", Verdict::Remove, 10),
        entry("review-1k-second", Verdict::Review, 1'000),
        entry("huge", Verdict::Review, UINT64_MAX),
    };
    auto shown = store->recommend(input);
    // Remove comes first, then Review by size descending with UINT64_MAX leading, then Keep. The
    // two equal 1,000-byte Review entries keep their input order.
    const std::vector<StoreEntry> expected = {input[2], input[4], input[1], input[3], input[0]};
    EXPECT_EQ(shown, expected);
}

TEST(DefaultClassify, IsTheEntrysOwnVerdict) {
    auto store = store_for(StoreKind::Bun);
    // classify returns the entry's stored verdict for every verdict value.
    for (Verdict verdict : models::kAllVerdicts)
        EXPECT_EQ(store->classify(entry("x", verdict, 1)), verdict);
}

}  // namespace
}  // namespace brindle::dev_stores
