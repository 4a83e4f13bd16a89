#include "platform/dir_walker.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/temp_home.hpp"

namespace brindle::platform {
namespace {

namespace fs = std::filesystem;

struct Step {
    std::string path;
    int depth;
    EntryKind kind;
};

std::vector<Step> walk_all(const fs::path& root, WalkOptions options = {}) {
    std::vector<Step> steps;
    DirWalker walker(root, options);
    while (const WalkEntry* entry = walker.next())
        steps.push_back({std::string(entry->path), entry->depth, entry->kind});
    return steps;
}

TEST(DirWalker, PreOrderWithDepthsAndListingTypes) {
    testing::TempDir dir;
    testing::write_file(dir / "root/a/deep/f", 3);
    testing::write_file(dir / "root/b", 1);
    fs::create_directory_symlink(dir / "root/a", dir / "root/link");
    ::mkfifo((dir / "root/pipe").c_str(), 0600);

    std::map<std::string, Step> seen;
    std::vector<std::string> order;
    for (Step& step : walk_all(dir / "root")) {
        order.push_back(step.path);
        seen[step.path] = step;
    }
    const std::string root = (dir / "root").string();
    ASSERT_EQ(order.size(), 7u);
    EXPECT_EQ(order.front(), root);
    EXPECT_EQ(seen[root].depth, 0);
    EXPECT_EQ(seen[root].kind, EntryKind::Directory);
    EXPECT_EQ(seen[root + "/a/deep/f"].depth, 3);
    EXPECT_EQ(seen[root + "/a/deep/f"].kind, EntryKind::File);
    EXPECT_EQ(seen[root + "/link"].kind, EntryKind::Symlink);
    EXPECT_EQ(seen[root + "/pipe"].kind, EntryKind::Other);
    EXPECT_EQ(seen.count(root + "/link/deep"), 0u) << "links below the root are not followed";
    // Pre-order: a directory's subtree follows it directly.
    auto at = [&](const std::string& p) { return std::find(order.begin(), order.end(), p); };
    EXPECT_EQ(at(root + "/a/deep") - at(root + "/a"), 1);
    EXPECT_EQ(at(root + "/a/deep/f") - at(root + "/a"), 2);
}

TEST(DirWalker, RootLinkIsFollowedAndMissingRootIsOneUnreadableStep) {
    testing::TempDir dir;
    testing::write_file(dir / "real/x", 5);
    fs::create_directory_symlink(dir / "real", dir / "link");
    auto steps = walk_all(dir / "link");
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].kind, EntryKind::Directory);
    EXPECT_EQ(steps[1].path, (dir / "link/x").string());

    fs::create_symlink(dir / "nowhere", dir / "dangling");
    for (const fs::path& root : {dir / "missing", dir / "dangling"}) {
        auto gone = walk_all(root);
        ASSERT_EQ(gone.size(), 1u);
        EXPECT_EQ(gone[0].kind, EntryKind::Unreadable);
        EXPECT_EQ(gone[0].depth, 0);
    }
}

TEST(DirWalker, ARootInAnOpenFolderAndARootHoldingANul) {
    testing::TempDir dir;
    testing::write_file(dir / "folder" / "tree" / "f", 2);
    const int fd = ::open((dir / "folder").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The folder moved away, and a link to elsewhere put in its place: the walk stays in it.
    fs::rename(dir / "folder", dir / "moved");
    testing::make_dir(dir / "elsewhere" / "tree");
    fs::create_directory_symlink(dir / "elsewhere", dir / "folder");
    WalkOptions options;
    options.root_dir_fd = fd;
    const auto steps = walk_all("tree", options);
    const auto listed = walk_all(".", options);
    ::close(fd);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].path, "tree");
    EXPECT_EQ(steps[1].path, "tree/f");
    EXPECT_EQ(steps[1].kind, EntryKind::File);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[1].path, "./tree");

    const auto cut = walk_all(std::string((dir / "moved").native() + std::string("\0x", 2)));
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].kind, EntryKind::Unreadable);
}

TEST(DirWalker, NamesStatAndSkipDescend) {
    testing::TempDir dir;
    testing::write_file(dir / "root/skip/hidden", 1);
    testing::write_file(dir / "root/keep/file", 42);
    std::vector<std::string> names;
    std::optional<FileStat> file_stat;
    DirWalker walker(dir / "root/");
    while (const WalkEntry* entry = walker.next()) {
        names.emplace_back(entry->name);
        if (entry->name == "skip") walker.skip_descend();
        if (entry->name == "file") file_stat = walker.stat();
    }
    std::sort(names.begin() + 1, names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"root", "file", "keep", "skip"}));
    ASSERT_TRUE(file_stat);
    EXPECT_EQ(file_stat->size, 42u);
    EXPECT_EQ(file_stat->type, FileType::Regular);
}

TEST(DirWalker, VanishedDirectoryIsUnreadableAndTheWalkGoesOn) {
    testing::TempDir dir;
    testing::make_dir(dir / "root/gone");
    testing::write_file(dir / "root/gone/x");
    testing::write_file(dir / "root/stays");
    std::vector<Step> steps;
    DirWalker walker(dir / "root");
    while (const WalkEntry* entry = walker.next()) {
        steps.push_back({std::string(entry->path), entry->depth, entry->kind});
        // Swapped for a file between the listing and the descent.
        if (entry->name == "gone") {
            fs::remove_all(dir / "root/gone");
            testing::write_file(dir / "root/gone");
        }
    }
    const std::string gone = (dir / "root/gone").string();
    auto it = std::find_if(steps.begin(), steps.end(),
                           [&](const Step& s) { return s.kind == EntryKind::Unreadable; });
    ASSERT_NE(it, steps.end());
    EXPECT_EQ(it->path, gone);
    EXPECT_EQ(it->depth, 1);
    EXPECT_EQ(steps.size(), 4u);  // root, gone, its failure, stays (in listing order)
}

TEST(DirWalker, AFolderRemovedWhileListedEndsItsListingWithNoFailure) {
    for (std::size_t max_open : {std::size_t{2}, std::size_t{64}}) {
        testing::TempDir dir;
        testing::make_dir(dir / "root/sub");
        testing::write_file(dir / "root/sub/a");
        testing::write_file(dir / "root/sub/b");
        testing::write_file(dir / "root/stays");
        std::vector<Step> steps;
        DirWalker walker(dir / "root", WalkOptions{max_open});
        while (const WalkEntry* entry = walker.next()) {
            steps.push_back({std::string(entry->path), entry->depth, entry->kind});
            // Its listing has begun: the folder goes with it open, which then reads ENOENT.
            if (entry->depth == 2 && fs::exists(dir / "root/sub")) fs::remove_all(dir / "root/sub");
        }
        EXPECT_TRUE(std::none_of(steps.begin(), steps.end(), [](const Step& s) {
            return s.kind == EntryKind::Unreadable;
        })) << max_open;
        EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [&](const Step& s) {
            return s.path == (dir / "root/stays").string();
        })) << max_open;
    }
}

// Builds `levels` nested directories named `name` below `top`, fd-relative so the full path may
// exceed PATH_MAX, with a file `leaf` at the bottom.
void make_deep_tree(const fs::path& top, const std::string& name, int levels) {
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < levels; ++i) {
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        int inner = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(inner, 0);
        fd = inner;
    }
    int leaf = ::openat(fd, "leaf", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(leaf, 0);
    ASSERT_EQ(::write(leaf, "abc", 3), 3);
    ::close(leaf);
    ::close(fd);
}

TEST(DirWalker, DeeperThanPathMaxWithFewDescriptors) {
    testing::TempDir dir;
    const std::string name(40, 'd');
    const int levels = 150;  // about 6 KB of path, beyond PATH_MAX
    make_deep_tree(dir.path(), name, levels);
    testing::write_file(dir / name / "side", 1);
    for (std::size_t max_open : {std::size_t{2}, std::size_t{64}}) {
        auto steps = walk_all(dir.path(), WalkOptions{max_open});
        ASSERT_EQ(steps.size(), static_cast<std::size_t>(levels) + 3) << max_open;
        int files = 0;
        for (const Step& step : steps) {
            EXPECT_NE(step.kind, EntryKind::Unreadable) << step.path.size();
            if (step.kind == EntryKind::File) ++files;
            if (step.path.ends_with("/leaf")) {
                EXPECT_EQ(step.depth, levels + 1);
                EXPECT_GT(step.path.size(), static_cast<std::size_t>(PATH_MAX));
            }
        }
        EXPECT_EQ(files, 2);
    }
    // The tree's own depth defeats path-based removal; take it apart from the bottom.
    std::string path = dir.path().string();
    std::vector<int> fds{::open(path.c_str(), O_RDONLY | O_DIRECTORY)};
    for (int i = 0; i < levels; ++i)
        fds.push_back(::openat(fds.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
    fs::remove(dir / name / "side");
    ::unlinkat(fds.back(), "leaf", 0);
    for (int i = levels; i > 0; --i) {
        ::close(fds[static_cast<std::size_t>(i)]);
        ::unlinkat(fds[static_cast<std::size_t>(i) - 1], name.c_str(), AT_REMOVEDIR);
    }
    ::close(fds[0]);
}

// A listing longer than one read of the system's records, with every few entries a folder two
// deep, so that with two descriptors the listing is parked part-read and taken up from its list:
// each entry comes exactly once, whatever the descriptor budget.
TEST(DirWalker, LongListingsComeWholeAcrossReadsAndParking) {
    testing::TempDir dir;
    const std::string pad(100, 'n');
    std::map<std::string, int> expected;
    for (int i = 0; i < 1500; ++i) {
        const std::string name = pad + std::to_string(i);
        if (i % 7 == 0) {
            fs::create_directories(dir / name / "in");
            testing::write_file(dir / name / "in" / "f", 1);
            expected[name + "/in"] = 2;
            expected[name + "/in/f"] = 3;
        } else {
            testing::write_file(dir / name, 1);
        }
        expected[name] = 1;
    }
    for (std::size_t max_open : {std::size_t{2}, std::size_t{64}}) {
        std::map<std::string, int> seen;
        for (const Step& step : walk_all(dir.path(), WalkOptions{max_open})) {
            ASSERT_NE(step.kind, EntryKind::Unreadable) << step.path;
            if (step.depth == 0) continue;
            const std::string rel = fs::path(step.path).lexically_relative(dir.path()).string();
            EXPECT_TRUE(seen.emplace(rel, step.depth).second) << rel;
        }
        EXPECT_EQ(seen, expected) << max_open;
    }
}

TEST(DirWalker, AParkedAncestorMovedAwayIsSkippedAndTheWalkGoesOn) {
    testing::TempDir dir;
    const int levels = 80;  // deeper than the 64 descriptors held
    fs::path deep = dir / "root/a/b";
    for (int i = 0; i < levels; ++i) deep /= "n";
    testing::make_dir(deep);
    std::vector<std::string> expected;
    for (int i = 0; i < 8; ++i) {
        for (const char* parent : {"root", "root/a"}) {
            testing::write_file(dir / parent / ("s" + std::to_string(i)), 1);
            expected.push_back((dir / parent / ("s" + std::to_string(i))).string());
        }
    }
    std::vector<std::string> seen;
    std::vector<int> errors;
    DirWalker walker(dir / "root");
    while (const WalkEntry* entry = walker.next()) {
        seen.emplace_back(entry->path);
        if (entry->kind == EntryKind::Unreadable) errors.push_back(entry->error);
        // Deep inside, "b" is moved out of "a": "a" can no longer be reached through "..".
        if (entry->depth == levels + 2) fs::rename(dir / "root/a/b", dir / "moved");
    }
    for (const std::string& path : expected)
        EXPECT_NE(std::find(seen.begin(), seen.end(), path), seen.end()) << path;
    EXPECT_TRUE(errors.empty());
}

TEST(DirWalker, WalkTreeStopsAndSkips) {
    testing::TempDir dir;
    testing::write_file(dir / "root/a/x");
    testing::write_file(dir / "root/b/y");
    int visited = 0;
    walk_tree(dir / "root", [&](const WalkEntry& entry, DirWalker&) {
        ++visited;
        return entry.depth == 1 ? WalkAction::SkipDescend : WalkAction::Continue;
    });
    EXPECT_EQ(visited, 3);
    visited = 0;
    walk_tree(dir / "root", [&](const WalkEntry&, DirWalker&) {
        ++visited;
        return WalkAction::Stop;
    });
    EXPECT_EQ(visited, 1);
}

TEST(DirWalker, PostOrderReportsEveryDirectoryAgainAfterItsChildren) {
    testing::TempDir dir;
    testing::write_file(dir / "root/a/x");
    testing::make_dir(dir / "root/skipped/inner");
    fs::create_directory_symlink(dir / "root/a", dir / "root/link");
    WalkOptions options;
    options.post_order = true;
    options.max_open_dirs = 2;
    std::map<std::string, std::vector<std::string>> order;
    std::vector<std::string> steps;
    DirWalker walker(dir / "root", options);
    while (const WalkEntry* entry = walker.next()) {
        const std::string name(entry->name);
        steps.push_back((entry->after_children ? "/" : "") + name);
        if (name == "skipped" && !entry->after_children) walker.skip_descend();
    }
    // Listing order is the file system's: check the relations, not one sequence.
    auto at = [&](const std::string& step) {
        return std::find(steps.begin(), steps.end(), step) - steps.begin();
    };
    EXPECT_EQ(steps.size(), 8u);
    EXPECT_EQ(steps.front(), "root");
    EXPECT_EQ(steps.back(), "/root");
    EXPECT_EQ(at("x"), at("a") + 1);
    EXPECT_EQ(at("/a"), at("x") + 1);
    EXPECT_EQ(at("/skipped"), at("skipped") + 1);
    EXPECT_LT(at("link"), static_cast<long>(steps.size()));
    EXPECT_EQ(at("inner"), static_cast<long>(steps.size()));

    // A root link is not followed when asked.
    WalkOptions no_follow;
    no_follow.follow_root_link = false;
    auto link_steps = walk_all(dir / "root/link", no_follow);
    ASSERT_EQ(link_steps.size(), 1u);
    EXPECT_EQ(link_steps[0].kind, EntryKind::Symlink);
}

}  // namespace
}  // namespace brindle::platform
