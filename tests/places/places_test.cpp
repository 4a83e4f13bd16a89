#include "places/places.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_home.hpp"

namespace brindle::places {
namespace {

namespace fs = std::filesystem;

platform::PlaceIdentity identity_of(const fs::path& folder) {
    const auto opened = platform::open_directory(folder);
    EXPECT_TRUE(opened) << folder;
    if (!opened) return {};
    return platform::place_identity(opened->get()).value_or(platform::PlaceIdentity{});
}

// A record's entry for `place` saying it reached `identity`.
ReachedPlace entry(const fs::path& place, const platform::PlaceIdentity& identity) {
    return {place.string(), identity.file_system, identity.inode, identity.generation,
            identity.born_ns};
}

// A scan records a place only where it went through a link and the place led to the same folder
// when its measuring ended as when it began: the folder the whole way ends in, a chain's every
// link followed. A real folder, a place that leads nowhere, or one swapped while measured is not
// recorded, and forgets what an earlier scan recorded there.
TEST(Visit, RecordsTheFolderAWayThroughALinkReachedWhileItHeld) {
    testing::TempHome home;
    testing::TempDir disk;
    const fs::path h = home.path();
    testing::make_dir(disk / "npm");
    testing::make_dir(disk / "real-cache" / "pip");
    testing::make_dir(disk / "chain-end");
    testing::make_dir(h / "Downloads");
    fs::create_directory_symlink(disk / "npm", h / ".npm");
    fs::create_directory_symlink(disk / "real-cache", h / ".cache");
    fs::create_directory_symlink(disk / "chain-end", disk / "chain");
    fs::create_directory_symlink(disk / "chain", h / ".m2");
    fs::create_directory_symlink(disk / "unmounted", h / ".gradle");
    testing::make_dir(disk / "other");

    struct Case {
        const char* name;
        fs::path place;
        // Done while the place is measured.
        std::function<void()> meanwhile;
        std::optional<platform::PlaceIdentity> recorded;
    };
    const std::vector<Case> cases = {
        {"a link at the place", h / ".npm", {}, identity_of(disk / "npm")},
        {"a link above it", h / ".cache/pip", {}, identity_of(disk / "real-cache/pip")},
        {"a chain of links", h / ".m2", {}, identity_of(disk / "chain-end")},
        {"a real folder", h / "Downloads", {}, std::nullopt},
        {"a link that leads nowhere", h / ".gradle", {}, std::nullopt},
        {"a link swapped while measured", h / ".npm",
         [&] {
             fs::remove(h / ".npm");
             fs::create_directory_symlink(disk / "other", h / ".npm");
         },
         std::nullopt},
        {"a link put back as it was", h / ".npm",
         [&] {
             fs::remove(h / ".npm");
             fs::create_directory_symlink(disk / "npm", h / ".npm");
         },
         identity_of(disk / "npm")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What an earlier scan recorded there.
        replace(PlaceRecord{kRecordVersion, {entry(c.place, {"uuid:07", 7, 7, 7})}, std::nullopt});
        const Visit visit(h, c.place);
        if (c.meanwhile) c.meanwhile();
        visit.note();
        EXPECT_EQ(reached(c.place.native()), c.recorded);
        EXPECT_EQ(reached(c.place.native() + "/"), c.recorded) << "single separators compared";
        // Put back for the next case.
        fs::remove(h / ".npm");
        fs::create_directory_symlink(disk / "npm", h / ".npm");
    }
}

// What is kept of the record, and what a record read at start replaces.
TEST(PlaceRecord, KeepsTheHomesPlacesAndTheTrashAndIsReplacedWhole) {
    testing::TempHome home;
    testing::TempDir disk;
    testing::TempDir elsewhere;
    const fs::path h = home.path();
    const fs::path trash = elsewhere / "data/Trash";
    testing::make_dir(disk / "npm");
    testing::make_dir(disk / "Trash");
    testing::make_dir(elsewhere / "data");
    fs::create_directory_symlink(disk / "npm", h / ".npm");
    fs::create_directory_symlink(disk / "Trash", trash);
    fs::create_directory_symlink(disk / "npm", elsewhere / "npm");
    for (const fs::path& place : {h / ".npm", trash, elsewhere / "npm"}) Visit(h, place).note();

    const PlaceRecord record = record_for(h, trash);
    std::vector<ReachedPlace> expected{entry(h / ".npm", identity_of(disk / "npm")),
                                       entry(trash, identity_of(disk / "Trash"))};
    std::ranges::sort(expected, {}, &ReachedPlace::path);
    EXPECT_EQ(record.places, expected) << "not a place of another home";

    replace(PlaceRecord{
        kRecordVersion,
        {{(h / ".npm").string(), "uuid:01", 2, 3, 4}, {(h / ".npm").string(), "uuid:01", 5, 6, 7}},
        std::nullopt});
    EXPECT_EQ(reached((h / ".npm").native()), (platform::PlaceIdentity{"uuid:01", 2, 3, 4}))
        << "the first";
    EXPECT_EQ(reached(trash.native()), std::nullopt);
    replace(std::nullopt);
    EXPECT_EQ(reached((h / ".npm").native()), std::nullopt);
}

}  // namespace
}  // namespace brindle::places
