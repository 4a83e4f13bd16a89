/*
 * Tests AutoScanCoordinator's delete suppression and its drain counter. Beginning a deletion
 * registers roots derived from the deleted paths, for `a.zip` its Downloads folder. While a root
 * is held, paths at, under or above it, compared by whole components, count as suppressed, and
 * queued changes under it are dropped. Roots are counted, so overlapping deletions must each end.
 * Ending takes the roots that beginning returned rather than resolving the paths again.
 */
#include "auto_scan/coordinator.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_home.hpp"

namespace brindle::auto_scan {
namespace {

namespace fs = std::filesystem;
using testing::make_dir;
using testing::TempDir;
using testing::write_file;

class DeleteSuppression : public ::testing::Test {
  protected:
    // The temporary directory is made canonical so paths built from `base_` compare equal to the
    // resolved roots that begin returns.
    DeleteSuppression() : base_(fs::canonical(dir_.path()).string()) {
        write_file(base_ + "/u/Downloads/a.zip");
        write_file(base_ + "/u/Downloads/b.zip");
    }

    TempDir dir_;
    std::string base_;
    AutoScanCoordinator coordinator_;
};

TEST_F(DeleteSuppression, TouchesRootByComponents) {
    const std::vector<std::string> deleting = {base_ + "/u/Downloads/a.zip"};
    const auto roots = coordinator_.begin_delete_suppression(deleting);
    EXPECT_EQ(roots, std::vector<fs::path>{base_ + "/u/Downloads"});
    EXPECT_TRUE(coordinator_.is_delete_suppressed(base_ + "/u/Downloads"));
    EXPECT_TRUE(coordinator_.is_delete_suppressed(base_ + "/u/Downloads/new/file"));
    EXPECT_TRUE(coordinator_.is_delete_suppressed(base_ + "/u"));
    // "Downloads2" shares leading characters with the root but not a whole component, so it stays
    // unsuppressed.
    EXPECT_FALSE(coordinator_.is_delete_suppressed(base_ + "/u/Downloads2"));
    coordinator_.end_delete_suppression(roots);
    EXPECT_FALSE(coordinator_.is_delete_suppressed(base_ + "/u/Downloads"));
}

TEST_F(DeleteSuppression, BeginDropsQueuedChangesUnderTheRoots) {
    coordinator_.queue.enqueue_path(base_ + "/u/Downloads/a.zip");
    coordinator_.queue.enqueue_path(base_ + "/u/Desktop/c");
    // Store changes under a root are dropped along with path changes.
    coordinator_.queue.enqueue_store(base_ + "/u/Downloads/x");
    coordinator_.begin_delete_suppression(std::vector<std::string>{base_ + "/u/Downloads/a.zip"});
    const auto batch = coordinator_.queue.take();
    EXPECT_EQ(batch.paths, std::vector<fs::path>{base_ + "/u/Desktop/c"});
    EXPECT_TRUE(batch.stores.empty());
}

TEST_F(DeleteSuppression, NoRootsChangeNothing) {
    coordinator_.queue.enqueue_path("/");
    // An empty deletion list returns no roots, and the queued change to "/" stays.
    EXPECT_TRUE(coordinator_.begin_delete_suppression({}).empty());
    EXPECT_FALSE(coordinator_.queue.empty());
    EXPECT_FALSE(coordinator_.is_delete_suppressed("/"));
}

// Ending lifts what beginning added, even after the deletion changed what the paths resolve to.
TEST_F(DeleteSuppression, DeletedLinkLeavesNoRootBehind) {
    make_dir(base_ + "/target/folder");
    make_dir(base_ + "/links");
    fs::create_directory_symlink(base_ + "/target/folder", base_ + "/links/l");
    const auto roots =
        coordinator_.begin_delete_suppression(std::vector<std::string>{base_ + "/links/l"});
    EXPECT_TRUE(coordinator_.is_delete_suppressed(base_ + "/target/folder/x"));
    fs::remove(base_ + "/links/l");
    coordinator_.end_delete_suppression(roots);
    EXPECT_FALSE(coordinator_.is_delete_suppressed(base_ + "/target/folder/x"));
    EXPECT_FALSE(coordinator_.is_delete_suppressed(base_ + "/links/m"));
}

// Two deletions sharing a root: the root stays suppressed until the second one ends.
TEST_F(DeleteSuppression, OverlappingDeletionsAreCounted) {
    const auto first = coordinator_.begin_delete_suppression(
        std::vector<std::string>{base_ + "/u/Downloads/a.zip"});
    const auto second = coordinator_.begin_delete_suppression(
        std::vector<std::string>{base_ + "/u/Downloads/b.zip/"});
    ASSERT_EQ(first, second);
    coordinator_.end_delete_suppression(first);
    EXPECT_TRUE(coordinator_.is_delete_suppressed(base_ + "/u/Downloads/new"));
    coordinator_.end_delete_suppression(second);
    EXPECT_FALSE(coordinator_.is_delete_suppressed(base_ + "/u/Downloads/new"));
}

TEST(AutoScanCoordinator, StartsAtRestAndNumbersDrains) {
    AutoScanCoordinator coordinator;
    EXPECT_TRUE(coordinator.queue.empty());
    EXPECT_FALSE(coordinator.running || coordinator.committed_pending || coordinator.committed);
    EXPECT_FALSE(coordinator.last_drain.lock()->has_value());
    // Generations count from 1, and `drain_generation` holds the latest one handed out.
    EXPECT_EQ(coordinator.start_drain_generation(), 1u);
    EXPECT_EQ(coordinator.start_drain_generation(), 2u);
    EXPECT_EQ(coordinator.drain_generation.load(), 2u);
}

}  // namespace
}  // namespace brindle::auto_scan
