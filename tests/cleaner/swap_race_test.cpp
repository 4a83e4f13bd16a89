// Deletions while another thread keeps swapping a folder on the way for a link to an outside
// folder holding the same names: whatever the timing, nothing outside may go. Each race prints
// its rounds, the swaps made while the deletion ran and how the rounds ended; BRINDLE_SOAK runs
// the rounds that many times over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cleaner/empty_trash.hpp"
#include "cleaner/path_checks.hpp"
#include "cleaner/permanent.hpp"
#include "cleaner/trash.hpp"
#include "places/places.hpp"
#include "support/child.hpp"
#include "support/recording_sink.hpp"
#include "support/swapper.hpp"
#include "support/temp_home.hpp"

namespace brindle::cleaner {
namespace {

namespace fs = std::filesystem;

// When the deletion still went by path names, about one round in two lost the folder outside
// the selection, and one in ten an outside twin of a Trash entry: these counts found a loss in
// nearly every run then, and keep the test short.
constexpr int kParentRounds = 30;
constexpr int kTrashFolderRounds = 40;
constexpr int kInnerRounds = 40;
constexpr int kTrashEntries = 8;
// Before the guard reached folders without following links, about one round in six went
// through the link; a few hundred rounds find that in every run.
constexpr int kWholeWorkerRounds = 300;

// What a race's rounds came to, printed by the child that ran them.
struct Tally {
    const char* race;
    int rounds = 0;
    std::uint64_t swaps = 0;
    int went = 0;     // every path removed or moved
    int changed = 0;  // a path failed as changed while it was being deleted, or through a link
    int other = 0;    // a path failed otherwise, or the whole call did (a Trash folder refused)
    int losses = 0;   // rounds in which something outside the selection went

    void count(const models::DeleteResult& result) {
        const bool changed_seen = std::ranges::any_of(result.failed, [](const auto& failure) {
            return failure.second == kPathChangedText ||
                   failure.second.starts_with(kThroughLinkText);
        });
        if (changed_seen)
            ++changed;
        else if (result.failed.empty())
            ++went;
        else
            ++other;
    }
    int report() const {
        std::fprintf(stderr,
                     "%s: %d rounds, %llu swaps during the deletions, %d went through, %d failed "
                     "as changed, %d failed otherwise, %d with losses\n",
                     race, rounds, static_cast<unsigned long long>(swaps), went, changed, other,
                     losses);
        return std::min(losses, 100);
    }
};

// Rounds of deleting h/a/sel, guarded while h/a is the real folder, with h/a swapped back and
// forth for a link to a folder that holds another sel; the rounds that lost that one.
int parent_swap_losses(bool to_trash) {
    testing::TempHome home;
    testing::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
    testing::TempDir outside;
    const fs::path h = home.path();
    testing::make_dir(h / "a");
    fs::create_directory_symlink(outside.path(), h / "a-link");
    Tally tally{to_trash ? "parent swap, to the Trash" : "parent swap, permanently"};
    tally.rounds = kParentRounds * testing::soak_factor();
    for (int round = 0; round < tally.rounds; ++round) {
        testing::write_file(h / "a" / "sel" / "f", 10);
        testing::write_file(outside / "sel" / "canary", 1);
        const auto targets = checked_targets(std::vector<std::string>{(h / "a" / "sel").string()});
        testing::RecordingSink sink;
        {
            testing::Swapper swapper({{h / "a", h / "a-link"}});
            tally.count(to_trash ? trash::move_targets_to_trash(targets, false, sink)
                                 : permanent::delete_targets_permanently(targets, false, sink));
            tally.swaps += swapper.stop();
        }
        if (!fs::exists(outside / "sel" / "canary")) ++tally.losses;
    }
    return tally.report();
}

// Rounds of the whole worker, guard included, on code/p1/victim.txt while code/p1 is swapped
// back and forth for a link to h/Documents, which holds a victim.txt of its own (of another
// size, so that a dry run counting it shows); the rounds that lost Documents' or counted it.
// `code` is h/code, or, `through_linked_root`, a folder on another disk reached through the link
// h/code from that root, as a place opened by name is.
int whole_worker_swap_losses(bool to_trash, bool dry_run, bool through_linked_root = false) {
    testing::TempHome home;
    testing::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
    testing::TempDir disk;
    const fs::path h = home.path();
    const fs::path code = through_linked_root ? disk / "code" : h / "code";
    testing::make_dir(code / "p1");
    testing::make_dir(h / "Documents");
    if (through_linked_root) fs::create_directory_symlink(code, h / "code");
    fs::create_directory_symlink(h / "Documents", code / "p1-link");
    const std::string path = (h / "code" / "p1" / "victim.txt").string();
    const std::vector<std::string> roots{through_linked_root ? (h / "code").string() : ""};
    // The root's scan, through the link.
    if (through_linked_root) places::Visit(h, h / "code").note();
    Tally tally{through_linked_root ? (to_trash ? "whole worker from a linked root, to the Trash"
                                                : "whole worker from a linked root, permanently")
                : to_trash
                    ? (dry_run ? "whole worker, Trash dry run" : "whole worker, to the Trash")
                    : (dry_run ? "whole worker, permanent dry run" : "whole worker, permanently")};
    tally.rounds = kWholeWorkerRounds * testing::soak_factor();
    for (int round = 0; round < tally.rounds; ++round) {
        testing::write_file(code / "p1" / "victim.txt", 10);
        testing::write_file(h / "Documents" / "victim.txt", 1000);
        testing::RecordingSink sink;
        models::DeleteResult result;
        {
            testing::Swapper swapper({{code / "p1", code / "p1-link"}});
            result = to_trash ? trash::move_paths_to_trash({path}, roots, dry_run, sink)
                              : permanent::delete_paths_permanently({path}, roots, dry_run, sink);
            tally.swaps += swapper.stop();
        }
        tally.count(result);
        if (!fs::exists(h / "Documents" / "victim.txt") || result.bytes_freed > 10) ++tally.losses;
        fs::remove_all(h / ".local");
    }
    return tally.report();
}

TEST(SwapRace, AFolderOnTheWaySwappedForALinkThroughoutTheWorkerIsNeverReachedThrough) {
    for (bool to_trash : {false, true}) {
        for (bool dry_run : {true, false}) {
            EXPECT_EQ(
                testing::run_in_child([&] { return whole_worker_swap_losses(to_trash, dry_run); }),
                0)
                << (to_trash ? "trash" : "permanent") << (dry_run ? ", dry run" : "");
        }
        // Below a root reached through a link the user made, as the places opened by name are.
        EXPECT_EQ(
            testing::run_in_child([&] { return whole_worker_swap_losses(to_trash, false, true); }),
            0)
            << (to_trash ? "trash" : "permanent") << ", from a linked root";
    }
}

TEST(SwapRace, AFolderAboveTheSelectionSwappedForALinkRedirectsNothing) {
    EXPECT_EQ(testing::run_in_child([] { return parent_swap_losses(false); }), 0) << "permanent";
    EXPECT_EQ(testing::run_in_child([] { return parent_swap_losses(true); }), 0) << "trash";
}

// Emptying a Trash of `kTrashEntries` entries while the named folders of the Trash (files/,
// info/ or both) are swapped for links to outside folders holding twins of every entry and of
// every info file; the rounds in which a twin went.
int trash_folder_swap_losses(const std::vector<std::string>& swapped, const char* race) {
    testing::TempHome home;
    testing::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
    testing::TempDir outside;
    const fs::path trash = home / ".local/share/Trash";
    testing::make_dir(trash);
    std::vector<testing::Swapper::Pair> pairs;
    for (const std::string& folder : swapped) {
        testing::make_dir(outside / folder);
        fs::create_directory_symlink(outside / folder, trash / (folder + "-link"));
        pairs.emplace_back(trash / folder, trash / (folder + "-link"));
    }
    Tally tally{race};
    tally.rounds = kTrashFolderRounds * testing::soak_factor();
    for (int round = 0; round < tally.rounds; ++round) {
        std::vector<fs::path> canaries{outside / "info" / "ghost.trashinfo"};
        for (int i = 0; i < kTrashEntries; ++i) {
            const std::string name = "x" + std::to_string(i);
            testing::write_file(trash / "files" / name / "f", 1);
            testing::write_text(trash / "info" / (name + ".trashinfo"), "[Trash Info]\n");
            canaries.push_back(outside / "files" / name / "canary");
            canaries.push_back(outside / "info" / (name + ".trashinfo"));
        }
        for (const fs::path& canary : canaries) testing::write_text(canary, "keep");
        testing::RecordingSink sink;
        {
            testing::Swapper swapper(pairs);
            if (auto result = empty_trash::empty_trash(false, sink))
                tally.count(*result);
            else
                ++tally.other;
            tally.swaps += swapper.stop();
        }
        if (!std::ranges::all_of(canaries,
                                 [](const fs::path& canary) { return fs::exists(canary); }))
            ++tally.losses;
    }
    return tally.report();
}

TEST(SwapRace, TheTrashFoldersSwappedForLinksWhileEmptyingLeadNowhereOutside) {
    struct Case {
        std::vector<std::string> swapped;
        const char* race;
    };
    for (const Case& c : {Case{{"files"}, "Trash files/ swap"}, Case{{"info"}, "Trash info/ swap"},
                          Case{{"files", "info"}, "Trash files/ and info/ swap"}}) {
        EXPECT_EQ(
            testing::run_in_child([&] { return trash_folder_swap_losses(c.swapped, c.race); }), 0)
            << c.race;
    }
}

// Rounds of deleting h/sel for good while its folder sel/in is swapped back and forth for a link
// to an outside folder holding a canary: the removal's walk must never go down the link.
int inner_swap_losses() {
    testing::TempHome home;
    testing::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
    testing::TempDir outside;
    const fs::path h = home.path();
    Tally tally{"inner-link swap, permanently"};
    tally.rounds = kInnerRounds * testing::soak_factor();
    for (int round = 0; round < tally.rounds; ++round) {
        for (const char* name : {"f1", "f2", "f3"}) testing::write_file(h / "sel" / "in" / name, 1);
        testing::write_file(h / "sel" / "zz", 1);
        testing::write_text(outside / "in" / "canary", "keep");
        fs::create_directory_symlink(outside / "in", h / "in-link");
        const auto targets = checked_targets(std::vector<std::string>{(h / "sel").string()});
        testing::RecordingSink sink;
        {
            testing::Swapper swapper({{h / "sel" / "in", h / "in-link"}});
            tally.count(permanent::delete_targets_permanently(targets, false, sink));
            tally.swaps += swapper.stop();
        }
        if (!fs::exists(outside / "in" / "canary")) ++tally.losses;
        // Whichever of the folder and the link is left where.
        fs::remove_all(h / "sel");
        fs::remove_all(h / "in-link");
    }
    return tally.report();
}

TEST(SwapRace, AFolderInsideTheSelectionSwappedForALinkIsNeverWalkedThrough) {
    EXPECT_EQ(testing::run_in_child(inner_swap_losses), 0);
}

}  // namespace
}  // namespace brindle::cleaner
