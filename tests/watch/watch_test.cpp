/*
 * Tests the watch layer: the watch roots built from the saved search paths plus a fixed list of
 * home folders, the collection of file-system events into pending paths, the spacing of flushes,
 * and how flushed paths reach the coordinator's change queue. Events go from a watcher callback
 * into PendingPaths, a FlushTimer tick takes them out no earlier than its spacing allows, and
 * flush or flush_paths filters them into queued paths, stores or categories. Most tests run inside
 * a temporary home whose configuration file, saved through save_app_config, is read by watch_roots
 * and flush. The two watcher tests poll for up to 20 seconds.
 */
#include "watch/watch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "auto_scan/coordinator.hpp"
#include "config/config.hpp"
#include "support/temp_home.hpp"

namespace brindle::watch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::make_dir;
using testing::ScopedEnv;
using testing::TempDir;
using testing::TempHome;
using testing::write_text;

// Builds the fixed roots in the order watch_roots must return them: Downloads and Trash first,
// then fourteen cache and tool folders. Any change of order in watch_roots breaks the equality
// checks.
std::vector<fs::path> fixed_roots(const fs::path& home) {
    std::vector<fs::path> roots = {home / "Downloads", home / ".local/share/Trash"};
    for (const char* rel :
         {"Library/Caches", "Library/Logs", "Library/Developer", "Library/pnpm", ".npm", ".yarn",
          ".bun", ".cargo", ".gradle", ".m2", ".nvm", ".pyenv", ".rbenv", ".cocoapods"})
        roots.push_back(home / rel);
    return roots;
}

// Only the search paths are set; every other field keeps its AppConfig default. ASSERT_TRUE in a
// void helper returns only from the helper, so the calling loop goes on.
void save_search_paths(std::vector<std::string> search_paths) {
    config::AppConfig config;
    config.scan.search_paths = std::move(search_paths);
    ASSERT_TRUE(config::save_app_config(config));
}

TEST(WatchRoots, SearchPathsThenTheFixedRoots) {
    TempHome home;
    // With XDG_DATA_HOME cleared, Trash falls back to home/.local/share/Trash, the spelling
    // fixed_roots expects.
    ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    const std::string h = home.path().native();
    const std::vector<fs::path> fixed = fixed_roots(home.path());
    EXPECT_EQ(watch_roots(), fixed);  // no configuration: the defaults, search path "~"

    struct Case {
        std::vector<std::string> search_paths;
        std::vector<fs::path> first;
    };
    // In each case, "~", "~/" and the home path with or without a slash add no root of their own.
    // A leading space keeps " ~/Projects" unexpanded. Paths inside ~/.brindle or ~/.config/brindle
    // are dropped. ~/Downloads appears again among the fixed roots, so duplicates are not merged.
    const std::vector<Case> cases = {
        {{"~"}, {}},
        {{"~/"}, {}},
        {{h}, {}},
        {{h + "/"}, {}},
        {{"~/Projects", "/srv/code"}, {home / "Projects", "/srv/code"}},
        {{" ~/Projects"}, {" ~/Projects"}},
        {{"~/.brindle/x", h + "/.config/brindle"}, {}},
        {{"~/Downloads"}, {home / "Downloads"}},
    };
    // Each save overwrites the previous configuration, so cases do not build on one another.
    for (const Case& c : cases) {
        save_search_paths(c.search_paths);
        std::vector<fs::path> expected = c.first;
        expected.insert(expected.end(), fixed.begin(), fixed.end());
        // The first search path is streamed so that a failure names its case.
        EXPECT_EQ(watch_roots(), expected) << c.search_paths.front();
    }

    // An unreadable configuration gives the same roots as having no configuration.
    write_text(home / ".brindle/config.json", "{not json");
    EXPECT_EQ(watch_roots(), fixed);
}

TEST(FsWatchCallback, DropsErrorsAndAccessKeepsPathsOnce) {
    PendingPaths pending;
    // Neither an error result nor an Access event adds a path.
    on_fs_event(pending, std::unexpected(std::string("lost")));
    on_fs_event(pending, platform::FsEvent{platform::FsEventKind::Access, {"/h/.npm/a"}});
    EXPECT_TRUE(pending.empty());
    // "/h/x/" is reported twice here and kept once. Order of first report is kept: x before y.
    on_fs_event(pending, platform::FsEvent{platform::FsEventKind::Modify, {"/h/x/", "/h/y"}});
    on_fs_event(pending, platform::FsEvent{platform::FsEventKind::Create, {"/h/x/"}});
    // Kept exactly as reported: "/h/x/" is not made "/h/x".
    Flush taken = pending.take();
    EXPECT_EQ(taken.paths, (std::vector<fs::path>{"/h/x/", "/h/y"}));
    EXPECT_FALSE(taken.overflowed);
    EXPECT_TRUE(pending.empty());

    // Lost events are marked until the next take, the roots reported with them kept.
    on_fs_event(pending, platform::FsEvent{platform::FsEventKind::Other, {"/h/Projects"}, true});
    on_fs_event(pending, platform::FsEvent{platform::FsEventKind::Modify, {"/h/y"}});
    taken = pending.take();
    EXPECT_TRUE(taken.overflowed);
    EXPECT_EQ(taken.paths, (std::vector<fs::path>{"/h/Projects", "/h/y"}));
    // A lost-events mark with no paths still makes pending non-empty.
    on_fs_event(pending, platform::FsEvent{platform::FsEventKind::Other, {}, true});
    EXPECT_FALSE(pending.empty());
    EXPECT_TRUE(pending.take().overflowed);
    // take clears the mark, so a second take reports no loss.
    EXPECT_FALSE(pending.take().overflowed);
}

TEST(FlushTimer, FirstFlushAfterTheSpacingAndEmptyTicksLeaveTheLastFlush) {
    // Times come from a fixed steady_clock point, so the test never depends on real time. The
    // checks at 2400 ms and 2500 ms fix the spacing at 2.5 s from the timer's start.
    const auto start = std::chrono::steady_clock::time_point{} + 100s;
    PendingPaths pending;
    FlushTimer timer(start);
    pending.add({"/h/Downloads/a"});
    // A tick that is too early leaves the paths pending.
    EXPECT_FALSE(timer.tick(pending, start + 2400ms));
    EXPECT_FALSE(pending.empty());
    auto first = timer.tick(pending, start + 2500ms);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->paths, std::vector<fs::path>{"/h/Downloads/a"});
    // A quiet period: an empty tick does not count as a flush...
    EXPECT_FALSE(timer.tick(pending, start + 6000ms));
    // ...so the next change is flushed at the first tick after it.
    pending.add({"/h/Downloads/b"});
    // The last flush was at 2500 ms, so 6400 ms is 3.9 s later, past the spacing, and the change
    // is flushed at once.
    EXPECT_TRUE(timer.tick(pending, start + 6400ms));
    // A change 1 s after that flush waits until 2.5 s have passed since it.
    pending.add({"/h/Downloads/c"});
    // The flush at 6400 ms sets the next allowed flush at 8900 ms. The ticks at 7400 and 8800 ms
    // are too early.
    EXPECT_FALSE(timer.tick(pending, start + 7400ms));
    EXPECT_FALSE(timer.tick(pending, start + 8800ms));
    EXPECT_TRUE(timer.tick(pending, start + 8900ms));
}

TEST(FlushPaths, DropsIgnoredSuppressedAndUncategorisedQueuesStores) {
    TempHome home;
    auto_scan::AutoScanCoordinator coordinator;
    const fs::path h = fs::canonical(home.path());
    make_dir(h / "Downloads/big");
    // Changes under Downloads/big are suppressed until end_delete_suppression is called with the
    // returned roots.
    const auto roots = coordinator.begin_delete_suppression(
        std::vector<std::string>{(h / "Downloads/big").native()});
    // Of these five paths: the one under ~/.brindle is ignored, the one under Downloads/big is
    // suppressed, and Documents has no category. The .npm cache path is queued and also recorded
    // as a store. The log file is queued only as a path.
    flush_paths(coordinator, {
                                 h / ".brindle/Library/Caches/x",
                                 h / "Downloads/big/part",
                                 h / "Documents/notes.txt",
                                 h / ".npm/_cacache/x",
                                 h / "Library/Logs/app.log",
                             });
    change_queue::DrainBatch batch = coordinator.queue.take();
    // Sorted so that the check does not depend on queue order.
    std::ranges::sort(batch.paths);
    EXPECT_EQ(batch.paths,
              (std::vector<fs::path>{h / ".npm/_cacache/x", h / "Library/Logs/app.log"}));
    EXPECT_EQ(batch.stores, std::vector<fs::path>{h / ".npm/_cacache/x"});
    coordinator.end_delete_suppression(roots);
    // Once suppression ends, the same path is queued.
    flush_paths(coordinator, {h / "Downloads/big/part"});
    EXPECT_EQ(coordinator.queue.take().paths, std::vector<fs::path>{h / "Downloads/big/part"});
}

// No path tells what lost events changed, and a search path such as ~/Projects has no category
// of its own: every enabled category is scanned again.
TEST(FlushPaths, LostEventsQueueEveryEnabledCategory) {
    TempHome home;
    const fs::path h = fs::canonical(home.path());
    config::AppConfig config;
    config.scan.enabled_categories = {models::Category::Dotfiles, models::Category::LargeFiles};
    ASSERT_TRUE(config::save_app_config(config));
    auto_scan::AutoScanCoordinator coordinator;
    // With the lost-events flag set, the path is not queued. Only categories are.
    flush(coordinator, Flush{{h / "Projects"}, true});
    change_queue::DrainBatch batch = coordinator.queue.take();
    EXPECT_TRUE(batch.paths.empty());
    // As the configuration reads: the three categories that are always on come with it.
    EXPECT_EQ(batch.categories,
              (std::set<models::Category>{models::Category::Dotfiles, models::Category::LargeFiles,
                                          models::Category::DevStores, models::Category::Downloads,
                                          models::Category::Trash}));

    // With the configuration unreadable, a lost-events flush queues twelve categories.
    write_text(h / ".brindle/config.json", "{not json");
    flush(coordinator, Flush{{}, true});
    EXPECT_EQ(coordinator.queue.take().categories.size(), 12u);
    // Without the flag, a path with no category queues nothing.
    flush(coordinator, Flush{{h / "Projects"}, false});
    EXPECT_TRUE(coordinator.queue.empty());
}

// Storage moved to a larger disk behind a link: what changes there is queued under the home's
// own path, which the category rules know.
TEST(Watch, ARootBehindALinkIsQueuedInItsOwnSpelling) {
    TempHome home;
    TempDir elsewhere;
    const fs::path h = fs::canonical(home.path());
    make_dir(elsewhere / "npm/_cacache");
    // ~/.npm becomes a link to a folder outside the home.
    fs::create_directory_symlink(elsewhere / "npm", h / ".npm");
    auto coordinator = std::make_shared<auto_scan::AutoScanCoordinator>();
    auto pending = std::make_shared<PendingPaths>();
    auto watcher = platform::FsWatcher::create(
        [pending](std::expected<platform::FsEvent, std::string> e) { on_fs_event(*pending, e); });
    ASSERT_TRUE(watcher);
    ASSERT_TRUE((*watcher)->watch_recursive(h / ".npm"));
    // The file is written through the link's target, not through ~/.npm.
    write_text(elsewhere / "npm/_cacache/entry", "x");
    const fs::path wanted = h / ".npm/_cacache/entry";
    // Events arrive asynchronously on the watcher's callback, so the test polls with a deadline.
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (pending->empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    Flush taken = pending->take();
    // The reported path is spelled under the watched link, not under its target.
    EXPECT_NE(std::ranges::find(taken.paths, wanted), taken.paths.end());
    flush(*coordinator, std::move(taken));
    const change_queue::DrainBatch batch = coordinator->queue.take();
    EXPECT_NE(std::ranges::find(batch.paths, wanted), batch.paths.end());
    EXPECT_NE(std::ranges::find(batch.stores, wanted), batch.stores.end());
}

// The pieces of `run_watch` together over a real watcher: a folder made after the start, then a
// file in it, reaches the queue, no earlier than the first flush allows.
TEST(Watch, NewFolderReachesTheQueueAfterTheFirstFlush) {
    TempHome home;
    // The canonical home is used, so the expected path is in the same form the queue receives.
    const fs::path downloads = fs::canonical(home.path()) / "Downloads";
    make_dir(downloads);
    auto coordinator = std::make_shared<auto_scan::AutoScanCoordinator>();
    auto pending = std::make_shared<PendingPaths>();
    const auto start = std::chrono::steady_clock::now();
    FlushTimer timer(start);
    auto watcher = platform::FsWatcher::create(
        [pending](std::expected<platform::FsEvent, std::string> e) { on_fs_event(*pending, e); });
    ASSERT_TRUE(watcher);
    ASSERT_TRUE((*watcher)->watch_recursive(downloads));
    // The folder is made after the watch starts, so the recursive watch must pick up a new
    // subfolder.
    make_dir(downloads / "setup");
    write_text(downloads / "setup/tool.dmg", "x");
    // The test looks for the folder's own path among the queued paths.
    const fs::path wanted = downloads / "setup";
    bool queued = false;
    // Mirrors the run_watch loop: sleep one tick interval, tick the timer, and flush whatever it
    // returns.
    while (!queued && std::chrono::steady_clock::now() - start < 20s) {
        std::this_thread::sleep_for(kTickInterval);
        const auto now = std::chrono::steady_clock::now();
        auto taken = timer.tick(*pending, now);
        if (!taken) continue;
        // The timer started at start, so any flush comes at least kFlushSpacing later.
        EXPECT_GE(now - start, kFlushSpacing);
        flush(*coordinator, std::move(*taken));
        for (const fs::path& path : coordinator->queue.take().paths)
            queued = queued || path == wanted;
    }
    EXPECT_TRUE(queued);
}

}  // namespace
}  // namespace brindle::watch
