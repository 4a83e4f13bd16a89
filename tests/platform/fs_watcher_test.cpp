#include "platform/fs_watcher.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/child.hpp"
#include "support/temp_home.hpp"

namespace brindle::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Whether `inner` is `outer` or lies below it (paths built alike, compared as text).
bool paths_nest(const fs::path& outer, const fs::path& inner) {
    const std::string_view o = outer.native();
    const std::string_view i = inner.native();
    return i.starts_with(o) && (i.size() == o.size() || i[o.size()] == '/');
}
using testing::make_dir;
using testing::TempDir;
using testing::write_file;
using testing::write_text;

// Gathers what a watcher reports, for waiting on one path.
class Recorder {
  public:
    FsEventHandler handler() {
        return [this](std::expected<FsEvent, std::string> event) {
            std::unique_lock lock(mutex_);
            if (holding_) {
                holding_ = false;
                held_ = true;
                const int hold = holds_;
                changed_.notify_all();
                changed_.wait(lock, [&] { return releases_ >= hold; });
            }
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

    // Holds the watcher's thread at its next event until `release`: what the test does meanwhile
    // is read only afterwards, all at once, as on a busy machine.
    void hold() {
        std::lock_guard lock(mutex_);
        ++holds_;
        holding_ = true;
        held_ = false;
    }
    bool wait_held() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return held_; });
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            holding_ = false;
            releases_ = holds_;
        }
        changed_.notify_all();
    }

    // The paths of `wanted` not reported within a generous time.
    std::vector<std::string> missing(const std::vector<fs::path>& wanted) {
        std::unique_lock lock(mutex_);
        const auto all_seen = [&] {
            return std::ranges::all_of(
                wanted, [&](const fs::path& p) { return paths_.contains(p.native()); });
        };
        changed_.wait_for(lock, 20s, all_seen);
        std::vector<std::string> out;
        for (const fs::path& p : wanted)
            if (!paths_.contains(p.native())) out.push_back(p.native());
        return out;
    }

    // The reported paths whose last name is `name`, and which are not among `known`.
    std::vector<std::string> others_named(std::string_view name,
                                          const std::vector<fs::path>& known) {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const std::string& path : paths_)
            if (fs::path(path).filename() == name &&
                std::ranges::find(known, fs::path(path)) == known.end())
                out.push_back(path);
        return out;
    }

    bool seen_kind(const fs::path& path, FsEventKind kind) {
        std::lock_guard lock(mutex_);
        auto it = kinds_.find(path.native());
        return it != kinds_.end() && it->second.contains(kind);
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool holding_ = false;  // the next event is held
    bool held_ = false;     // an event is held
    int holds_ = 0;
    int releases_ = 0;
    std::set<std::string> paths_;
    std::map<std::string, int> counts_;
    std::map<std::string, std::set<FsEventKind>> kinds_;
};

struct Watched {
    TempDir dir;
    fs::path root = fs::canonical(dir.path()) / "root";
    Recorder recorder;
    std::unique_ptr<FsWatcher> watcher;

    explicit Watched(const fs::path& parent = fs::temp_directory_path()) : dir(parent) {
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

// Storage on a larger disk: "~/.npm -> /data/npm". Paths come in the root's own spelling, which
// is what the category rules know.
TEST(FsWatcher, RootGivenThroughALinkReportsPathsThroughTheLink) {
    Watched w;
    fs::create_directory_symlink(w.root, w.dir / "link");
    ASSERT_TRUE(w.watcher->watch_recursive(w.dir / "link/"));
    write_text(w.root / "f", "x");
    make_dir(w.root / "new");
    write_text(w.root / "new/g", "x");
    EXPECT_TRUE(w.recorder.wait_for(w.dir / "link/f"));
    EXPECT_TRUE(w.recorder.wait_for(w.dir / "link/new/g"));
    EXPECT_FALSE(w.recorder.seen(w.root / "f"));
    // The same folder watched as given too: each change comes under both spellings.
    ASSERT_TRUE(w.watcher->watch_recursive(w.root));
    EXPECT_EQ(w.watcher->watch_count(), 2u);
    write_text(w.root / "h", "x");
    EXPECT_TRUE(w.recorder.wait_for(w.dir / "link/h"));
    EXPECT_TRUE(w.recorder.wait_for(w.root / "h"));
    // Removed and made again behind the link: watched again, still spelled through it.
    fs::remove_all(w.root);
    ASSERT_TRUE(w.recorder.wait_for(w.dir / "link"));
    write_text(w.root / "back/early", "x");
    EXPECT_TRUE(w.recorder.wait_for(w.dir / "link/back/early"));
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

// The watcher reads these only after they are all done, so a name is taken again before the
// events of its first holder are read.
TEST(FsWatcher, NamesReusedAtOnceLeaveNoFolderUnwatched) {
    Watched w;
    w.watch();
    std::vector<fs::path> wanted;
    for (int run = 0; run < 10; ++run) {
        const fs::path a = w.root / ("a" + std::to_string(run));
        const fs::path z = w.root / ("z" + std::to_string(run));
        w.recorder.hold();
        make_dir(a);
        ASSERT_TRUE(w.recorder.wait_held());
        fs::rename(a, z);
        make_dir(a);
        w.recorder.release();
        wanted.push_back(z / "f");
        wanted.push_back(a / "f");
    }
    // A swap through a third name.
    w.recorder.hold();
    make_dir(w.root / "new");
    ASSERT_TRUE(w.recorder.wait_held());
    make_dir(w.root / "cur");
    fs::rename(w.root / "cur", w.root / "old");
    fs::rename(w.root / "new", w.root / "cur");
    w.recorder.release();
    wanted.push_back(w.root / "old/f");
    wanted.push_back(w.root / "cur/f");
    // The same with folders watched long before.
    make_dir(w.root / "x/in");
    make_dir(w.root / "y/in");
    ASSERT_TRUE(w.recorder.wait_for(w.root / "y/in"));
    w.recorder.hold();
    write_text(w.root / "trigger", "x");
    ASSERT_TRUE(w.recorder.wait_held());
    fs::rename(w.root / "x", w.root / "tmp");
    fs::rename(w.root / "y", w.root / "x");
    fs::rename(w.root / "tmp", w.root / "y");
    w.recorder.release();
    wanted.push_back(w.root / "x/in/f");
    wanted.push_back(w.root / "y/in/f");

    for (const fs::path& file : wanted) write_text(file, "x");
    EXPECT_EQ(w.recorder.missing(wanted), std::vector<std::string>{});
    // Root, 20 names, old and cur, x, y and their two "in".
    EXPECT_EQ(w.watcher->watch_count(), 1u + 20u + 2u + 4u);
}

// Random folder creations, renames onto used names, swaps, removals and moves out and back in,
// read in bursts: afterwards every folder of the tree (about 700) is watched, and nothing else.
// One run; BRINDLE_SOAK runs that many, each from its own seed.
TEST(FsWatcher, RandomRunsWithNameReuseLeaveEveryFolderWatched) {
    const unsigned runs = static_cast<unsigned>(testing::soak_factor());
    for (unsigned seed = 1; seed <= runs; ++seed) {
        SCOPED_TRACE(seed);
        Watched w(testing::fast_temp_parent());
        w.watch();
        const fs::path away = w.dir / "away";
        make_dir(away);
        std::mt19937 random(seed);
        const auto pick = [&](std::size_t n) { return std::size_t{random()} % n; };
        const std::vector<std::string> names = {"a", "b", "c", "d", "e", "f"};
        // The folders as they stand, kept beside the operations.
        std::vector<fs::path> folders{w.root};
        const auto drop_under = [&](const fs::path& top) {
            std::erase_if(folders, [&](const fs::path& f) { return paths_nest(top, f); });
        };
        const auto move_under = [&](const fs::path& from, const fs::path& to) {
            for (fs::path& f : folders)
                if (paths_nest(from, f)) f = f == from ? to : to / f.lexically_relative(from);
        };
        const auto some_folder = [&] { return folders[pick(folders.size())]; };
        const auto some_place = [&] { return some_folder() / names[pick(names.size())]; };
        for (int burst = 0; burst < 24; ++burst) {
            w.recorder.hold();
            write_text(w.root / "burst", std::to_string(burst));
            ASSERT_TRUE(w.recorder.wait_held());
            for (int step = 0; step < 50; ++step) {
                std::error_code ec;
                const std::size_t what = pick(20);
                const fs::path at = some_folder();
                if (what < 11) {
                    const fs::path made = some_place();
                    if (fs::create_directory(made, ec)) folders.push_back(made);
                } else if (what < 15 && at != w.root) {
                    // A rename, maybe onto an empty folder of that name, which it replaces.
                    const fs::path target = some_place();
                    if (paths_nest(at, target)) continue;
                    fs::rename(at, target, ec);
                    if (ec) continue;
                    std::erase(folders, target);
                    move_under(at, target);
                } else if (what < 16 && at != w.root) {
                    // Two folders swapped through a third name.
                    const fs::path other = some_folder();
                    const fs::path tmp = at.parent_path() / "swap";
                    if (other == w.root || paths_nest(at, other) || paths_nest(other, at)) continue;
                    fs::rename(at, tmp, ec);
                    if (ec) continue;
                    std::erase(folders, tmp);
                    move_under(at, tmp);
                    fs::rename(other, at, ec);
                    if (ec) {
                        fs::rename(tmp, at);
                        move_under(tmp, at);
                        continue;
                    }
                    move_under(other, at);
                    fs::rename(tmp, other);
                    move_under(tmp, other);
                } else if (what < 18 && at != w.root) {
                    // Out of the tree, then back in under a used name.
                    fs::rename(at, away / "out", ec);
                    if (ec) continue;
                    move_under(at, away / "out");
                    const fs::path target = some_place();
                    fs::rename(away / "out", target, ec);
                    if (ec) {
                        fs::rename(away / "out", at);
                        move_under(away / "out", at);
                        continue;
                    }
                    std::erase(folders, target);
                    move_under(away / "out", target);
                } else if (what < 19) {
                    // A new folder from outside under a used name.
                    make_dir(away / "new/inner");
                    const fs::path target = some_place();
                    fs::rename(away / "new", target, ec);
                    if (ec) {
                        fs::remove_all(away / "new");
                        continue;
                    }
                    std::erase(folders, target);
                    folders.push_back(target);
                    folders.push_back(target / "inner");
                } else if (at != w.root && fs::remove(at, ec)) {  // empty ones only
                    drop_under(at);
                }
            }
            w.recorder.release();
        }
        // Everything done so far has been read once this is.
        write_text(w.root / "settled", "x");
        ASSERT_TRUE(w.recorder.wait_for(w.root / "settled"));
        std::vector<fs::path> on_disk{w.root};
        for (const auto& entry : fs::recursive_directory_iterator(w.root))
            if (entry.symlink_status().type() == fs::file_type::directory)
                on_disk.push_back(entry.path());
        std::ranges::sort(on_disk);
        std::ranges::sort(folders);
        ASSERT_EQ(on_disk, folders);
        EXPECT_GT(folders.size(), 600u);
        std::vector<fs::path> wanted;
        for (const fs::path& folder : folders) {
            write_text(folder / "sentinel", "x");
            wanted.push_back(folder / "sentinel");
        }
        const std::vector<std::string> missing = w.recorder.missing(wanted);
        std::fprintf(stderr, "random run %u: %zu folders, %zu not watched, %zu watches\n", seed,
                     folders.size(), missing.size(), w.watcher->watch_count());
        EXPECT_EQ(missing.size(), 0u)
            << "of " << folders.size() << " folders, first "
            << (missing.empty() ? "" : missing.front()) << "; reported elsewhere: "
            << ::testing::PrintToString(w.recorder.others_named("sentinel", wanted));
        EXPECT_EQ(w.watcher->watch_count(), folders.size());
    }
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

// A chain of `depth` folders named "dd" made below `top` through descriptors, as no path can name
// its lower part; the descriptor of the last one.
int make_chain(const fs::path& top, int depth) {
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < depth && fd >= 0; ++i) {
        if (::mkdirat(fd, "dd", 0755) != 0) return -1;
        const int next = ::openat(fd, "dd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    return fd;
}

// Takes apart the chain whose last folder is open at `bottom` (holding the file "f"), from the
// bottom up: no path names its lower part.
void remove_chain(int bottom, int depth) {
    ::unlinkat(bottom, "f", 0);
    int fd = bottom;
    for (int i = 0; i < depth && fd >= 0; ++i) {
        const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ::unlinkat(parent, "dd", AT_REMOVEDIR);
        fd = parent;
    }
    if (fd >= 0) ::close(fd);
}

fs::path chain_path(const fs::path& top, int depth) {
    std::string path = top.native();
    for (int i = 0; i < depth; ++i) path += "/dd";
    return path;
}

TEST(FsWatcher, FoldersBeyondThePathLimitAreWatched) {
    constexpr int kDepth = 2500;
    Watched w(testing::fast_temp_parent());
    make_dir(w.root / "early");
    const int early = make_chain(w.root / "early", kDepth);
    ASSERT_GE(early, 0);
    ASSERT_GT(chain_path(w.root / "early", kDepth).native().size(), 4096u);
    w.watch();
    EXPECT_EQ(w.watcher->watch_count(), 2u + kDepth);
    ASSERT_EQ(::close(::openat(early, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644)), 0);
    EXPECT_TRUE(w.recorder.wait_for(chain_path(w.root / "early", kDepth) / "f", 120s));

    // Made while watched: each level is found through its parent. Reporting a chain made faster
    // than it is read means a few thousand paths of thousands of components each, which a
    // sanitized build on a busy machine takes far longer than 10 s over.
    make_dir(w.root / "late");
    const int late = make_chain(w.root / "late", kDepth);
    ASSERT_GE(late, 0);
    ASSERT_TRUE(w.recorder.wait_for(chain_path(w.root / "late", kDepth), 120s));
    ASSERT_EQ(::close(::openat(late, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644)), 0);
    EXPECT_TRUE(w.recorder.wait_for(chain_path(w.root / "late", kDepth) / "f", 120s));
    EXPECT_EQ(w.watcher->watch_count(), 3u + 2u * kDepth);
    w.watcher.reset();
    remove_chain(early, kDepth);
    remove_chain(late, kDepth);
}

// Folders that cannot be watched are left out with one warning; the rest is watched.
TEST(FsWatcher, AFolderThatCannotBeWatchedWarnsOnce) {
    if (!testing::running_as_root()) GTEST_SKIP() << "needs root to drop to another user";
    TempDir dir;
    const fs::path root = fs::canonical(dir.path()) / "root";
    for (const char* name : {"open", "locked", "also-locked"}) make_dir(root / name);
    testing::open_to_everyone(dir.path());
    testing::open_to_everyone(root);
    testing::open_to_everyone(root / "open");
    fs::permissions(root / "locked", fs::perms::none);
    fs::permissions(root / "also-locked", fs::perms::none);
    const std::string report = testing::in_unprivileged_child([&] {
        std::mutex mutex;
        std::vector<std::string> warnings;
        auto watcher = FsWatcher::create([](std::expected<FsEvent, std::string>) {},
                                         [&](const std::string& text) {
                                             std::lock_guard lock(mutex);
                                             warnings.push_back(text);
                                         });
        if (!watcher) return "create: " + watcher.error();
        if (auto watched = (*watcher)->watch_recursive(root); !watched)
            return "watch: " + watched.error();
        std::string failures =
            testing::expect_equal("watches", std::to_string((*watcher)->watch_count()), "2");
        std::lock_guard lock(mutex);
        failures += testing::expect_equal("warnings", std::to_string(warnings.size()), "1");
        if (!warnings.empty() && !(warnings[0].starts_with("cannot watch " + root.string() + "/") &&
                                   warnings[0].ends_with(": Permission denied; folders that "
                                                         "cannot be watched are left out")))
            failures += "warning: " + warnings[0];
        return failures;
    });
    EXPECT_EQ(report, "");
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
    bool overflow = false;
    auto created = FsWatcher::create([&](std::expected<FsEvent, std::string> event) {
        std::unique_lock lock(mutex);
        if (!held) {
            held = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        }
        if (event) {
            for (const fs::path& path : event->paths) paths.insert(path.native());
            // The roots, and nothing but the roots, stand for what was lost.
            if (event->overflow)
                overflow = event->paths == std::vector<fs::path>{root / "a", root / "b"};
        }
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
    EXPECT_TRUE(changed.wait_for(lock, 20s, [&] { return overflow; }));
    lock.unlock();
    // The walk after the overflow watches what was made meanwhile.
    for (int i = 0; i < 100 && watcher->watch_count() < 3; ++i) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(watcher->watch_count(), 3u);
}

}  // namespace
}  // namespace brindle::platform
