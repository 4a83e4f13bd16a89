// Deletions while another thread keeps swapping a folder on the way for a link to an outside
// folder holding the same names: whatever the timing, nothing outside may go.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cleaner/empty_trash.hpp"
#include "cleaner/path_checks.hpp"
#include "cleaner/permanent.hpp"
#include "cleaner/trash.hpp"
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
constexpr int kTrashEntries = 8;

// Rounds of deleting h/a/sel, guarded while h/a is the real folder, with h/a swapped back and
// forth for a link to a folder that holds another sel; the rounds that lost that one.
int parent_swap_losses(bool to_trash) {
    testing::TempHome home;
    testing::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
    testing::TempDir outside;
    const fs::path h = home.path();
    testing::make_dir(h / "a");
    fs::create_directory_symlink(outside.path(), h / "a-link");
    int losses = 0;
    for (int round = 0; round < kParentRounds; ++round) {
        testing::write_file(h / "a" / "sel" / "f", 10);
        testing::write_file(outside / "sel" / "canary", 1);
        const auto targets = checked_targets(std::vector<std::string>{(h / "a" / "sel").string()});
        testing::RecordingSink sink;
        {
            testing::Swapper swapper({{h / "a", h / "a-link"}});
            if (to_trash)
                (void)trash::move_targets_to_trash(targets, false, sink);
            else
                (void)permanent::delete_targets_permanently(targets, false, sink);
        }
        if (!fs::exists(outside / "sel" / "canary")) ++losses;
    }
    return std::min(losses, 100);
}

TEST(SwapRace, AFolderAboveTheSelectionSwappedForALinkRedirectsNothing) {
    EXPECT_EQ(testing::run_in_child([] { return parent_swap_losses(false); }), 0) << "permanent";
    EXPECT_EQ(testing::run_in_child([] { return parent_swap_losses(true); }), 0) << "trash";
}

TEST(SwapRace, TheTrashFoldersSwappedForLinksWhileEmptyingLeadNowhereOutside) {
    const int losses = testing::run_in_child([] {
        testing::TempHome home;
        testing::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
        testing::TempDir outside;
        const fs::path trash = home / ".local/share/Trash";
        for (const char* folder : {"files", "info"}) {
            testing::make_dir(trash / folder);
            testing::make_dir(outside / folder);
            fs::create_directory_symlink(outside / folder, trash / (std::string(folder) + "-link"));
        }
        int lost = 0;
        for (int round = 0; round < kTrashFolderRounds; ++round) {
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
                testing::Swapper swapper({{trash / "files", trash / "files-link"},
                                          {trash / "info", trash / "info-link"}});
                (void)empty_trash::empty_trash(false, sink);
            }
            if (!std::all_of(canaries.begin(), canaries.end(),
                             [](const fs::path& canary) { return fs::exists(canary); }))
                ++lost;
        }
        return lost;
    });
    EXPECT_EQ(losses, 0);
}

}  // namespace
}  // namespace brindle::cleaner
