// How the workers reach a path (from its root, folder by folder, following no link), what they
// do with paths inside other paths of the same request, and what they count as freed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cleaner/loop.hpp"
#include "cleaner/path_checks.hpp"
#include "cleaner/permanent.hpp"
#include "cleaner/trash.hpp"
#include "events/sink.hpp"
#include "places/places.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_home.hpp"

namespace brindle::cleaner {
namespace {

namespace fs = std::filesystem;

const std::string kNotFound = "No such file or directory (os error 2)";

// The bytes of the final event: what it counts as deleted and as measured.
struct Totals {
    std::uint64_t bytes_deleted = 0;
    std::uint64_t total_bytes = 0;
};

Totals last_progress(const testing::RecordingSink& sink) {
    const auto events = sink.events();
    if (events.empty()) {
        ADD_FAILURE() << "no event";
        return {};
    }
    const auto payload = nlohmann::json::parse(events.back().payload);
    return {payload["bytesDeleted"].get<std::uint64_t>(),
            payload["totalBytes"].get<std::uint64_t>()};
}

models::DeleteResult run_worker(bool to_trash, const std::vector<std::string>& paths, bool dry_run,
                                testing::RecordingSink& sink) {
    return to_trash ? trash::move_paths_to_trash(paths, dry_run, sink)
                    : permanent::delete_paths_permanently(paths, dry_run, sink);
}

// A project folder moved away after the scan and a link to Documents put in its place: the
// listed node_modules now leads into Documents. Neither worker, nor its dry run, reaches there.
TEST(Reach, AFolderOnTheWaySwappedForALinkBeforeTheRunFailsNamingTheLink) {
    testing::TempHome home;
    testing::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
    const fs::path h = home.path();
    testing::write_file(h / "code" / "p1" / "node_modules" / "x.js", 10);
    testing::write_file(h / "Documents" / "node_modules" / "thesis.pdf", 5000);
    fs::rename(h / "code" / "p1", h / "code" / "p1-moved");
    fs::create_directory_symlink(h / "Documents", h / "code" / "p1");
    const std::string path = (h / "code" / "p1" / "node_modules").string();
    const std::string failure =
        "Refused: the path goes through a symbolic link: " + (h / "code" / "p1").string();
    for (bool to_trash : {false, true}) {
        for (bool dry_run : {true, false}) {
            SCOPED_TRACE(std::string(to_trash ? "trash" : "permanent") + (dry_run ? ", dry" : ""));
            testing::RecordingSink sink;
            const auto result = run_worker(to_trash, {path}, dry_run, sink);
            EXPECT_TRUE(result.succeeded.empty());
            EXPECT_EQ(result.failed, (std::vector<models::DeleteFailure>{{path, failure}}));
            EXPECT_EQ(result.bytes_freed, 0u);
            EXPECT_EQ(last_progress(sink).total_bytes, 0u) << "the link's target is not measured";
            EXPECT_TRUE(fs::exists(h / "Documents" / "node_modules" / "thesis.pdf"));
            EXPECT_FALSE(fs::exists(h / ".local/share/Trash/files/node_modules"));
        }
    }
    // A link at the path itself is still the path: it goes, its target stays.
    testing::RecordingSink sink;
    const auto result =
        permanent::delete_paths_permanently({(h / "code" / "p1").string()}, false, sink);
    EXPECT_TRUE(result.failed.empty());
    EXPECT_TRUE(fs::exists(h / "Documents" / "node_modules" / "thesis.pdf"));
}

// A path outside the home is reached from the root it is handed (the search path its item was
// found under), resolved once with the links in its own path; below it no link is followed.
TEST(Reach, APathOutsideTheHomeIsReachedFromItsRoot) {
    testing::TempHome home;
    testing::TempDir outside;
    testing::write_file(outside / "disk" / "projects" / "p" / "node_modules" / "x", 7);
    testing::write_file(outside / "disk" / "projects" / "q" / "target" / "y", 9);
    testing::write_file(outside / "elsewhere" / "target" / "keep", 1);
    fs::create_directory_symlink(outside / "disk" / "projects", outside / "projects");
    fs::rename(outside / "disk" / "projects" / "q", outside / "q-moved");
    fs::create_directory_symlink(outside / "elsewhere", outside / "disk" / "projects" / "q");
    const std::string root = (outside / "projects").string();
    const std::string through_root = root + "/p/node_modules";
    const std::string through_inner = root + "/q/target";
    testing::RecordingSink sink;
    const auto result = permanent::delete_paths_permanently({through_root, through_inner},
                                                            {root, root}, false, sink);
    EXPECT_EQ(result.succeeded, std::vector<std::string>{through_root});
    EXPECT_EQ(
        result.failed,
        (std::vector<models::DeleteFailure>{
            {through_inner, "Refused: the path goes through a symbolic link: " + root + "/q"}}));
    EXPECT_EQ(result.bytes_freed, 7u);
    EXPECT_TRUE(fs::exists(outside / "elsewhere" / "target" / "keep"));
}

// Measuring a path again after a partial removal reaches it as the deletion did: from its root,
// and nothing (not 0) where a link on the way refuses it.
TEST(Reach, AMeasureAgainReachesThePathFromItsRootOrGivesNothing) {
    testing::TempHome home;
    testing::TempDir outside;
    testing::write_file(outside / "disk" / "projects" / "p" / "node_modules" / "x", 7);
    testing::write_file(outside / "elsewhere" / "target" / "keep", 1);
    fs::create_directory_symlink(outside / "disk" / "projects", outside / "projects");
    fs::create_directory_symlink(outside / "elsewhere", outside / "disk" / "projects" / "q");
    const std::string root = (outside / "projects").string();
    EXPECT_EQ(permanent::path_size(root + "/p/node_modules", root), 7u);
    EXPECT_EQ(permanent::path_size(root + "/p/node_modules"), std::nullopt);
    EXPECT_EQ(permanent::path_size(root + "/q/target", root), std::nullopt);
}

// A path that is its own root (a package store's folder moved to another disk and linked back
// before the scan) is reached through its link as the scan measured it: what the folder holds
// goes, counted as measured, with what of it was asked for besides; the link and the folder
// stay. Where the link leads is judged as any path: never the home, "/", the Trash or a folder
// never touched; a link that leads nowhere, or round in a loop, is refused naming the place, and
// stays. A link at a place, or on the way to
// it from the home, that its scan did not go through (a folder swapped for a link since) is not
// followed: the path is refused naming it and nothing is touched, as every link is where no scan
// is recorded; one of a chain swapped for a link elsewhere refuses the path naming the place.
TEST(Reach, APathThatIsItsOwnRootIsReachedThroughItsLinkAndJudgedWhereItLeads) {
    testing::TempHome home;
    testing::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
    testing::TempDir disk;
    const fs::path h = home.path();
    const std::string npm = (h / ".npm").string();
    const std::string cacache = npm + "/_cacache";
    testing::write_file(disk / "npm" / "_cacache" / "index", 2000);
    testing::write_file(disk / "npm" / "_npx" / "x", 30);
    fs::create_directory_symlink(disk / "npm", h / ".npm");

    const fs::path trash = h / ".local/share/Trash";
    testing::make_dir(trash / "files");
    testing::write_file(h / "Documents" / "keep", 1);
    testing::write_file(h / "Documents" / "pip" / "keep", 1);
    const auto through = [&](const char* link) {
        return "Refused: the path goes through a symbolic link: " + (h / link).string();
    };
    // What happens to a case's link after the scan.
    enum class After { Nothing, FolderSwapped, ChainSwapped };
    struct Case {
        const char* name;
        const char* place;
        // The link and where it leads: made before the scan, or after it in the place of a
        // folder listed then, or, for a chain, the second link swapped for one that leads there.
        const char* link;
        fs::path target;
        After after;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"the home", "to-home", "to-home", h, After::Nothing,
         "Refused: the path is the home folder or holds it."},
        {"above the home", "to-above", "to-above", h.parent_path(), After::Nothing,
         "Refused: the path is the home folder or holds it."},
        {"the root", "to-root", "to-root", "/", After::Nothing, "Refused: \"/\" is never removed."},
        {"the Trash", "to-trash", "to-trash", trash, After::Nothing,
         "Refused: the path is the Trash folder."},
        {"a folder never touched", "to-etc", "to-etc", "/etc", After::Nothing,
         "Refused: the path lies in a folder that is never touched."},
        {"nowhere", "to-nowhere", "to-nowhere", disk / "unmounted", After::Nothing,
         std::string(kPlaceNowhereText) + (h / "to-nowhere").string()},
        {"round in a loop", "to-loop", "to-loop", h / "to-loop", After::Nothing,
         std::string(kPlaceLoopText) + (h / "to-loop").string()},
        {"a folder swapped for a link after the scan", ".gradle", ".gradle", h / "Documents",
         After::FolderSwapped, through(".gradle")},
        {"a folder above swapped for a link after the scan", ".cache/pip", ".cache",
         h / "Documents", After::FolderSwapped, through(".cache")},
        {"the second link of a chain swapped after the scan", ".m2", ".m2", h / "Documents",
         After::ChainSwapped, std::string(kPlaceElsewhereText) + (h / ".m2").string()},
    };
    for (const Case& c : cases) {
        if (c.after == After::FolderSwapped) {
            testing::write_file(h / c.place / "listed", 10);
        } else if (c.after == After::ChainSwapped) {
            testing::write_file(disk / "m2-real" / "listed", 10);
            fs::create_directory_symlink(disk / "m2-real", disk / "m2");
            fs::create_directory_symlink(disk / "m2", h / c.link);
        } else {
            fs::create_directory_symlink(c.target, h / c.link);
        }
    }
    // The scans of the places.
    places::Visit(h, h / ".npm").note();
    for (const Case& c : cases) places::Visit(h, h / c.place).note();
    for (const Case& c : cases) {
        if (c.after == After::FolderSwapped) {
            fs::rename(h / c.link, h / (std::string(c.link) + "-moved"));
            fs::create_directory_symlink(c.target, h / c.link);
        } else if (c.after == After::ChainSwapped) {
            fs::rename(disk / "m2", disk / "m2-moved");
            fs::create_directory_symlink(c.target, disk / "m2");
        }
    }

    EXPECT_EQ(permanent::path_size(npm, npm), 2030u) << "not the link's own length";
    for (bool to_trash : {false, true}) {
        SCOPED_TRACE(to_trash ? "to the Trash" : "permanently");
        testing::write_file(disk / "npm" / "_cacache" / "index", 2000);
        testing::write_file(disk / "npm" / "_npx" / "x", 30);
        testing::RecordingSink sink;
        const std::vector<std::string> paths{cacache, npm};
        const auto result =
            to_trash ? trash::move_paths_to_trash(paths, {npm, npm}, false, sink)
                     : permanent::delete_paths_permanently(paths, {npm, npm}, false, sink);
        EXPECT_EQ(result.succeeded, paths);
        EXPECT_EQ(result.failed, std::vector<models::DeleteFailure>{});
        EXPECT_EQ(result.bytes_freed, 2030u);
        EXPECT_TRUE(fs::is_symlink(h / ".npm"));
        EXPECT_TRUE(fs::is_directory(disk / "npm") && fs::is_empty(disk / "npm"));
        fs::remove_all(trash / "files");
        fs::remove_all(trash / "info");
        testing::make_dir(trash / "files");
    }

    for (const Case& c : cases) {
        for (bool to_trash : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (to_trash ? ", to the Trash" : ", permanently"));
            const std::string place = (h / c.place).string();
            testing::RecordingSink sink;
            const auto result =
                to_trash ? trash::move_paths_to_trash({place}, {place}, false, sink)
                         : permanent::delete_paths_permanently({place}, {place}, false, sink);
            EXPECT_EQ(result.failed, (std::vector<models::DeleteFailure>{{place, c.failure}}));
            EXPECT_EQ(result.bytes_freed, 0u);
            EXPECT_TRUE(fs::is_symlink(h / c.link));
            EXPECT_TRUE(fs::exists(h / "Documents" / "keep"));
            EXPECT_TRUE(fs::exists(h / "Documents" / "pip" / "keep"));
            EXPECT_TRUE(fs::is_empty(trash / "files"));
        }
    }

    // Where no scan of a place is recorded (a record lost), no link there is followed.
    places::replace(std::nullopt);
    EXPECT_EQ(permanent::path_size(npm, npm), std::nullopt);
    testing::RecordingSink sink;
    const auto result = permanent::delete_paths_permanently({npm}, {npm}, false, sink);
    EXPECT_EQ(result.failed, (std::vector<models::DeleteFailure>{{npm, through(".npm")}}));
}

// A sink that does `change` once, at the event before the action on `path`: after everything was
// measured, before anything is moved.
class ChangingSink final : public events::EventSink {
  public:
    ChangingSink(std::string path, std::function<void()> change)
        : path_(std::move(path)), change_(std::move(change)) {}
    void emit(std::string_view name, std::string_view payload_json) noexcept override {
        if (!change_ || name != kDeleteProgressEvent) return;
        if (nlohmann::json::parse(payload_json)["currentPath"] != path_) return;
        std::exchange(change_, {})();
    }

  private:
    std::string path_;
    std::function<void()> change_;
};

// A move counts what reached the Trash, measured there: a folder below the item swapped for a
// link between the measuring and the move counts as the link that went, which inside a folder
// counts nothing, as in every size.
TEST(Reach, AMoveToTheTrashCountsWhatReachedIt) {
    testing::TempHome home;
    testing::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
    testing::TempDir outside;
    const fs::path h = home.path();
    const std::string sel = (h / "sel").string();
    testing::write_file(h / "sel" / "in" / "f", 1000);
    testing::write_file(h / "sel" / "zz", 16);
    testing::write_file(outside / "in" / "f", 1);
    ChangingSink sink(sel, [&] {
        fs::rename(h / "sel" / "in", h / "in-moved");
        fs::create_directory_symlink(outside / "in", h / "sel" / "in");
    });
    const auto result = trash::move_paths_to_trash({sel}, false, sink);
    EXPECT_EQ(result.succeeded, std::vector<std::string>{sel});
    EXPECT_EQ(result.bytes_freed, 16u) << "not the 1016 measured";
    EXPECT_TRUE(fs::is_symlink(h / ".local/share/Trash/files/sel/in"));
    EXPECT_TRUE(fs::exists(outside / "in" / "f"));
}

// A path inside another path of the request goes with the outer one, whatever the order: it is
// reported removed and its bytes count once. A path given twice is acted on twice: the second
// finds nothing, fails and adds nothing.
TEST(Reach, NestedAndRepeatedPathsCountOnce) {
    testing::TempHome home;
    testing::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
    const fs::path h = home.path();
    const std::string cache = (h / ".cache").string();
    const std::string pip = (h / ".cache" / "pip").string();
    const std::string wheel = (h / ".cache" / "pip" / "w.whl").string();
    const std::string other = (h / "other").string();
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        bool dry_run;
        std::vector<std::string> succeeded;
        std::vector<models::DeleteFailure> failed;
        std::uint64_t freed;
    };
    const std::vector<Case> cases = {
        {"outer first", {cache, pip}, false, {cache, pip}, {}, 300},
        {"inner first, two deep", {wheel, pip, cache}, false, {wheel, pip, cache}, {}, 300},
        {"inner first, dry run", {pip, cache}, true, {pip, cache}, {}, 300},
        {"given twice", {other, other}, false, {other}, {{other, kNotFound}}, 40},
        {"given twice, dry run", {other, other}, true, {other, other}, {}, 80},
        {"given twice with a trailing separator",
         {other, other + "/"},
         false,
         {other},
         {{other + "/", kNotFound}},
         40},
    };
    for (bool to_trash : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (to_trash ? ", to the Trash" : ", permanently"));
            testing::write_file(h / ".cache" / "pip" / "w.whl", 100);
            testing::write_file(h / ".cache" / "other" / "f", 200);
            testing::write_file(h / "other", 40);
            testing::RecordingSink sink;
            const auto result = run_worker(to_trash, c.paths, c.dry_run, sink);
            EXPECT_EQ(result.succeeded, c.succeeded);
            EXPECT_EQ(result.failed, c.failed);
            EXPECT_EQ(result.bytes_freed, c.freed);
            const auto progress = last_progress(sink);
            EXPECT_EQ(progress.bytes_deleted, c.freed);
            EXPECT_EQ(progress.total_bytes, c.paths.front() == other ? 80u : 300u);
            fs::remove_all(h / ".local");
        }
    }
}

// When the outer path fails, an inner one settles by what is left: gone with what went, still
// there with the outer one's failure, never there with the system's not-found text.
TEST(Reach, AnInnerPathOfAFailedOuterOneSettlesByWhatIsLeft) {
    testing::TempHome home;
    const fs::path h = home.path();
    const std::string outer = (h / "cache").string();
    const std::string went = (h / "cache" / "a").string();
    const std::string left = (h / "cache" / "b").string();
    const std::string never = (h / "cache" / "c").string();
    testing::write_file(h / "cache" / "a" / "f", 1);
    testing::write_file(h / "cache" / "b" / "f", 1);
    const auto targets = checked_targets(std::vector<std::string>{went, left, never, outer});
    testing::RecordingSink sink;
    int acted = 0;
    const auto result = run_deletion_loop(
        targets, false, sink, permanent::measure_target,
        [&](const DeleteTarget& target,
            std::uint64_t) -> std::expected<std::uint64_t, ActionFailure> {
            ++acted;
            EXPECT_EQ(target.path, outer);
            fs::remove_all(h / "cache" / "a");
            return std::unexpected(ActionFailure{"cannot remove " + left + "/f: it stays", 1});
        });
    EXPECT_EQ(acted, 1) << "only the outer path is acted on";
    EXPECT_EQ(result.succeeded, std::vector<std::string>{went});
    EXPECT_EQ(result.failed, (std::vector<models::DeleteFailure>{
                                 {left, "cannot remove " + left + "/f: it stays"},
                                 {never, kNotFound},
                                 {outer, "cannot remove " + left + "/f: it stays"}}));
    EXPECT_EQ(result.bytes_freed, 1u) << "what went before the outer removal stopped";
}

// Two deletions of the same selection at once: every byte is counted by the one that removed
// it, never by both, and what the other took while one was at work is no failure.
TEST(Reach, TwoDeletionsOfTheSameTreeAtOnceCountEachByteOnce) {
    testing::TempHome home;
    testing::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
    const fs::path h = home.path();
    constexpr int kFolders = 20;
    constexpr int kFiles = 20;
    constexpr std::uint64_t kTotal = std::uint64_t{kFolders} * kFiles * 10;
    std::vector<std::string> paths;
    for (int d = 0; d < kFolders; ++d) paths.push_back((h / "sel" / std::to_string(d)).string());
    for (bool to_trash : {false, true}) {
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(std::string(to_trash ? "trash" : "permanent") + ", round " +
                         std::to_string(round));
            for (int d = 0; d < kFolders; ++d)
                for (int f = 0; f < kFiles; ++f)
                    testing::write_file(h / "sel" / std::to_string(d) / std::to_string(f), 10);
            models::DeleteResult first;
            models::DeleteResult second;
            {
                testing::RecordingSink sink_a;
                testing::RecordingSink sink_b;
                std::jthread a([&] { first = run_worker(to_trash, paths, false, sink_a); });
                std::jthread b([&] { second = run_worker(to_trash, paths, false, sink_b); });
            }
            EXPECT_EQ(first.bytes_freed + second.bytes_freed, kTotal);
            for (const auto* result : {&first, &second})
                for (const auto& [path, error] : result->failed)
                    EXPECT_EQ(error, kNotFound) << path;
            EXPECT_FALSE(fs::exists(h / "sel" / "0"));
            fs::remove_all(h / ".local");
        }
    }
}

}  // namespace
}  // namespace brindle::cleaner
