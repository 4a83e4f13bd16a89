#include "platform/fs_watcher.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_home.hpp"

namespace brindle::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::make_dir;
using testing::TempDir;
using testing::write_file;
using testing::write_text;

// Gathers what a watcher reports, for waiting on one path.
class Recorder {
  public:
    FsEventHandler handler() {
        return [this](std::expected<FsEvent, std::string> event) {
            std::lock_guard lock(mutex_);
            if (!event) return;
            for (const fs::path& path : event->paths) {
                paths_.insert(path.native());
                ++counts_[path.native()];
                kinds_[path.native()].insert(event->kind);
            }
            changed_.notify_all();
        };
    }

    // Whether `path` was reported within a generous time.
    bool wait_for(const fs::path& path, std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return paths_.contains(path.native()); });
    }

    bool seen(const fs::path& path) {
        std::lock_guard lock(mutex_);
        return paths_.contains(path.native());
    }

    int count(const fs::path& path) {
        std::lock_guard lock(mutex_);
        auto it = counts_.find(path.native());
        return it == counts_.end() ? 0 : it->second;
    }

    bool seen_kind(const fs::path& path, FsEventKind kind) {
        std::lock_guard lock(mutex_);
        auto it = kinds_.find(path.native());
        return it != kinds_.end() && it->second.contains(kind);
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> paths_;
    std::map<std::string, int> counts_;
    std::map<std::string, std::set<FsEventKind>> kinds_;
};

struct Watched {
    TempDir dir;
    fs::path root = fs::canonical(dir.path()) / "root";
    Recorder recorder;
    std::unique_ptr<FsWatcher> watcher;

    Watched() {
        make_dir(root);
        auto created = FsWatcher::create(recorder.handler());
        EXPECT_TRUE(created) << created.error();
        watcher = std::move(*created);
    }
    void watch() {
        auto registered = watcher->watch_recursive(root);
        ASSERT_TRUE(registered) << registered.error();
    }
};

TEST(FsWatcher, RegistersEveryDirectoryOnceAndRefusesWhatIsNoDirectory) {
    Watched w;
    make_dir(w.root / "a/b/c");
    make_dir(w.root / "d");
    write_file(w.root / "a/f");
    w.watch();
    EXPECT_EQ(w.watcher->watch_count(), 5u);
    // A repeated and a nested root share the watches already made.
    ASSERT_TRUE(w.watcher->watch_recursive(w.root));
    ASSERT_TRUE(w.watcher->watch_recursive(w.root / "a"));
    EXPECT_EQ(w.watcher->watch_count(), 5u);
    write_text(w.root / "a/b/new.txt", "x");
    ASSERT_TRUE(w.recorder.wait_for(w.root / "a/b/new.txt"));
    write_text(w.root / "sentinel", "x");
    ASSERT_TRUE(w.recorder.wait_for(w.root / "sentinel"));
    EXPECT_TRUE(w.recorder.seen_kind(w.root / "a/b/new.txt", FsEventKind::Create));

    EXPECT_EQ(w.watcher->watch_recursive(w.root / "a/f").error(), "Not a directory");
    EXPECT_EQ(w.watcher->watch_recursive(w.root / "missing").error(), "No such file or directory");
}

TEST(FsWatcher, RootGivenThroughALinkReportsCanonicalPaths) {
    Watched w;
    fs::create_directory_symlink(w.root, w.dir / "link");
    ASSERT_TRUE(w.watcher->watch_recursive(w.dir / "link"));
    write_text(w.root / "f", "x");
    EXPECT_TRUE(w.recorder.wait_for(w.root / "f"));
    EXPECT_FALSE(w.recorder.seen(w.dir / "link/f"));
}

TEST(FsWatcher, DirectoryCreatedLaterIsWatchedAndWhatIsInsideReported) {
    Watched w;
    w.watch();
    // Made faster than the watcher can add the new folders' watches: the listing finds them.
    make_dir(w.root / "new/deep/er");
    write_text(w.root / "new/deep/er/early.txt", "x");
    ASSERT_TRUE(w.recorder.wait_for(w.root / "new/deep/er/early.txt"));
    ASSERT_TRUE(w.recorder.wait_for(w.root / "new"));
    write_text(w.root / "new/deep/er/late.txt", "x");
    EXPECT_TRUE(w.recorder.wait_for(w.root / "new/deep/er/late.txt"));
}

TEST(FsWatcher, DirectoryMovedInFromOutsideReportsItsFiles) {
    Watched w;
    w.watch();
    const fs::path outside = w.dir / "outside";
    write_text(outside / "pkg/inner/a.js", "x");
    fs::rename(outside / "pkg", w.root / "pkg");
    ASSERT_TRUE(w.recorder.wait_for(w.root / "pkg"));
    EXPECT_TRUE(w.recorder.wait_for(w.root / "pkg/inner/a.js"));
    write_text(w.root / "pkg/inner/b.js", "x");
    EXPECT_TRUE(w.recorder.wait_for(w.root / "pkg/inner/b.js"));
}

TEST(FsWatcher, RenamedDirectoryReportsItsNewPath) {
    Watched w;
    write_text(w.root / "old/sub/f.txt", "x");
    w.watch();
    fs::rename(w.root / "old", w.root / "new");
    ASSERT_TRUE(w.recorder.wait_for(w.root / "new"));
    write_text(w.root / "new/sub/f.txt", "changed");
    EXPECT_TRUE(w.recorder.wait_for(w.root / "new/sub/f.txt"));
    EXPECT_FALSE(w.recorder.seen(w.root / "old/sub/f.txt"));
    EXPECT_EQ(w.watcher->watch_count(), 3u);
}

TEST(FsWatcher, DirectoryMovedOutLosesItsWatches) {
    Watched w;
    write_text(w.root / "gone/sub/f.txt", "x");
    w.watch();
    ASSERT_EQ(w.watcher->watch_count(), 3u);
    fs::rename(w.root / "gone", w.dir / "away");
    ASSERT_TRUE(w.recorder.wait_for(w.root / "gone"));
    write_text(w.dir / "away/sub/f.txt", "changed");
    write_text(w.root / "sentinel", "x");
    ASSERT_TRUE(w.recorder.wait_for(w.root / "sentinel"));
    EXPECT_FALSE(w.recorder.seen(w.root / "gone/sub/f.txt"));
    EXPECT_EQ(w.watcher->watch_count(), 1u);
}

TEST(FsWatcher, LinkToAFolderOutsideIsNotFollowed) {
    Watched w;
    const fs::path outside = w.dir / "outside";
    make_dir(outside);
    fs::create_directory_symlink(outside, w.root / "link");
    w.watch();
    EXPECT_EQ(w.watcher->watch_count(), 1u);
    write_text(outside / "f", "x");
    write_text(w.root / "sentinel", "x");
    ASSERT_TRUE(w.recorder.wait_for(w.root / "sentinel"));
    EXPECT_FALSE(w.recorder.seen(w.root / "link/f"));
    EXPECT_FALSE(w.recorder.seen(outside / "f"));
}

TEST(FsWatcher, ReadsAreNotReported) {
    Watched w;
    write_text(w.root / "read-me", "x");
    w.watch();
    EXPECT_EQ(testing::read_text(w.root / "read-me"), "x");
    write_text(w.root / "sentinel", "x");
    ASSERT_TRUE(w.recorder.wait_for(w.root / "sentinel"));
    EXPECT_FALSE(w.recorder.seen(w.root / "read-me"));
}

TEST(FsWatcher, RootRemovedAndMadeAgainIsWatchedAgain) {
    Watched w;
    write_text(w.root / "cache/f", "x");
    w.watch();
    fs::remove_all(w.root);
    ASSERT_TRUE(w.recorder.wait_for(w.root));
    write_text(w.root / "cache/early", "x");
    ASSERT_TRUE(w.recorder.wait_for(w.root / "cache/early"));
    write_text(w.root / "cache/late", "x");
    EXPECT_TRUE(w.recorder.wait_for(w.root / "cache/late"));
    EXPECT_EQ(w.watcher->watch_count(), 2u);
}

std::uint64_t max_queued_events() {
    std::ifstream in("/proc/sys/fs/inotify/max_queued_events");
    std::uint64_t n = 0;
    in >> n;
    return n;
}

TEST(FsWatcher, OverflowReportsEveryRoot) {
    const std::uint64_t limit = max_queued_events();
    if (limit == 0 || limit > 100000) GTEST_SKIP() << "queue limit " << limit;
    TempDir dir;
    const fs::path root = fs::canonical(dir.path());
    make_dir(root / "a");
    make_dir(root / "b");
    // The handler holds the delivery thread on its first event, so the kernel's queue fills.
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    bool held = false;
    std::set<std::string> paths;
    auto created = FsWatcher::create([&](std::expected<FsEvent, std::string> event) {
        std::unique_lock lock(mutex);
        if (!held) {
            held = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        }
        if (event)
            for (const fs::path& path : event->paths) paths.insert(path.native());
        changed.notify_all();
    });
    ASSERT_TRUE(created);
    auto watcher = std::move(*created);
    ASSERT_TRUE(watcher->watch_recursive(root / "a"));
    ASSERT_TRUE(watcher->watch_recursive(root / "b"));
    write_file(root / "a/first");
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return held; }));
    }
    for (std::uint64_t i = 0; i < limit + 64; ++i)
        write_file(root / "a" / ("f" + std::to_string(i)));
    make_dir(root / "b/made-while-lost");
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, 20s, [&] {
        return paths.contains((root / "a").native()) && paths.contains((root / "b").native());
    }));
    lock.unlock();
    // The walk after the overflow watches what was made meanwhile.
    for (int i = 0; i < 100 && watcher->watch_count() < 3; ++i) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(watcher->watch_count(), 3u);
}

}  // namespace
}  // namespace brindle::platform
