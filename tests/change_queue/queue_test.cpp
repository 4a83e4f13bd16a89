#include "change_queue/queue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace brindle::change_queue {
namespace {

namespace fs = std::filesystem;
using models::Category;

std::vector<std::string> sorted(const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    for (const fs::path& p : paths) out.push_back(p.string());
    std::ranges::sort(out);
    return out;
}

std::vector<fs::path> numbered(const std::string& before, const std::string& after, int count) {
    std::vector<fs::path> out;
    for (int i = 0; i < count; ++i) out.emplace_back(before + std::to_string(i) + after);
    return out;
}

TEST(ChangeQueue, CollapsesOnlyAboveTwoHundredPaths) {
    ChangeQueue queue;
    for (const fs::path& p : numbered("/r/d/f", "", 200)) queue.enqueue_path(p);
    EXPECT_EQ(queue.take().paths.size(), 200u);

    for (const fs::path& p : numbered("/r/d/f", "", 201)) queue.enqueue_path(p);
    EXPECT_EQ(sorted(queue.take().paths), std::vector<std::string>{"/r/d"});

    // No two share a parent: the collapse finds nothing to lift.
    const auto apart = numbered("/r/d", "/f", 201);
    for (const fs::path& p : apart) queue.enqueue_path(p);
    EXPECT_EQ(sorted(queue.take().paths), sorted(apart));
}

TEST(ChangeQueue, StoresAndRestoreNeverCollapse) {
    ChangeQueue queue;
    const auto many = numbered("/r/d/f", "", 300);
    for (const fs::path& p : many) queue.enqueue_store(p);
    EXPECT_EQ(queue.take().stores.size(), 300u);

    queue.restore({many, many, {Category::Trash}});
    DrainBatch batch = queue.take();
    EXPECT_EQ(batch.paths.size(), 300u);
    EXPECT_EQ(batch.stores.size(), 300u);
}

TEST(ChangeQueue, TakeEmptiesAndRestoreCoalesces) {
    ChangeQueue queue;
    EXPECT_TRUE(queue.empty());
    DrainBatch nothing = queue.take();
    EXPECT_TRUE(nothing.paths.empty() && nothing.stores.empty() && nothing.categories.empty());

    queue.enqueue_path("/a/b/c");
    queue.enqueue_store("/h/.npm/x");
    queue.restore({{"/a/b", "/a/b/d"}, {"/h/.npm/x/y"}, {Category::DevCache, Category::Trash}});
    queue.restore({{}, {}, {Category::DevCache}});
    EXPECT_FALSE(queue.empty());
    DrainBatch batch = queue.take();
    EXPECT_EQ(sorted(batch.paths), std::vector<std::string>{"/a/b"});
    EXPECT_EQ(sorted(batch.stores), std::vector<std::string>{"/h/.npm/x"});
    EXPECT_EQ(batch.categories, (std::set<Category>{Category::DevCache, Category::Trash}));
    EXPECT_TRUE(queue.empty());

    queue.restore({{}, {}, {Category::Browser}});
    EXPECT_FALSE(queue.empty());
}

TEST(ChangeQueue, RemoveUnderPathsDropsWhatTouchesARoot) {
    const std::vector<std::string> queued = {"/u/Downloads/x", "/u/Downloads/x/y",
                                             "/u/Downloads",   "/u",
                                             "/u/Downloads/y", "/u/Downloads/xy"};
    const std::vector<std::string> kept = {"/u/Downloads/xy", "/u/Downloads/y"};
    const std::vector<fs::path> root = {"/u/Downloads/x"};
    // Entries are queued one by one in fresh queues: coalescing would merge them otherwise.
    std::vector<std::string> paths_left, stores_left;
    for (const std::string& entry : queued) {
        ChangeQueue queue;
        queue.enqueue_path(entry);
        queue.enqueue_store(entry);
        queue.restore({{}, {}, {Category::Downloads}});
        queue.remove_under_paths(root);
        DrainBatch batch = queue.take();
        for (const fs::path& p : batch.paths) paths_left.push_back(p.string());
        for (const fs::path& p : batch.stores) stores_left.push_back(p.string());
        EXPECT_EQ(batch.categories.size(), 1u);
    }
    std::ranges::sort(paths_left);
    std::ranges::sort(stores_left);
    EXPECT_EQ(paths_left, kept);
    EXPECT_EQ(stores_left, kept);

    ChangeQueue queue;
    queue.enqueue_path("/u");
    queue.remove_under_paths({});
    EXPECT_EQ(queue.take().paths.size(), 1u);
}

}  // namespace
}  // namespace brindle::change_queue
