/*
 * Checks that scan_developer, run against a temporary home, gives one item for each subfolder in
 * four Xcode and simulator locations and a single item for the Docker container folder. The
 * locations are expected in a fixed order, with Docker last. It also checks that a location which
 * exists but cannot be listed fails the whole scan with a labelled error. Scope and exclusion
 * paths should select individual subfolders. Subfolder names that are not valid UTF-8 should still
 * be reported, but never as deletable.
 */
#include "scanner/developer.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/items.hpp"
#include "support/temp_home.hpp"

namespace brindle::scanner::developer {
namespace {

namespace fs = std::filesystem;
using models::Verdict;
using testing::make_dir;
using testing::write_file;

// Home-relative locations that the test fills; they are declared in the order the scan is expected
// to report them.
const fs::path kDerived = "Library/Developer/Xcode/DerivedData";
const fs::path kArchives = "Library/Developer/Xcode/Archives";
const fs::path kDeviceSupport = "Library/Developer/Xcode/iOS DeviceSupport";
const fs::path kSimulators = "Library/Developer/CoreSimulator/Devices";
const fs::path kDocker = "Library/Containers/com.docker.docker";

// EXPECT rather than ASSERT, so a failed scan is reported and the test goes on with an empty list;
// the checks that follow then fail instead of reading a missing value.
std::vector<models::ScanItem> scan_ok(const fs::path& home, std::span<const std::string> excludes,
                                      ScopeList scope) {
    auto items = scan_developer(home, excludes, scope);
    EXPECT_TRUE(items) << items.error();
    return items.value_or(std::vector<models::ScanItem>{});
}

TEST(DeveloperTools, NothingInstalledGivesNoItems) {
    testing::TempDir home;
    make_dir(home / "Library");
    EXPECT_TRUE(scan_ok(home.path(), {}, std::nullopt).empty());
}

TEST(DeveloperTools, ListsEachLocationsSubfoldersThenDocker) {
    testing::TempDir home;
    testing::TempDir elsewhere;
    // The 300-byte file sits two levels down, so an item size of 300 shows that a subfolder's size
    // counts its whole tree.
    write_file(home / kDerived / "AppA-abc/Build/x.o", 300);
    write_file(home / kDerived / "info.plist", 50);  // a stray file: no item
    make_dir(elsewhere / "linked");
    write_file(elsewhere / "linked/y", 7);
    // A symlinked subfolder pointing outside the home still becomes an item, and its size of 7
    // bytes shows that the link is followed.
    fs::create_directory_symlink(elsewhere / "linked", home / kDerived / "Linked");
    // One subfolder with a non-UTF-8 name per location; the expected names show that each one is
    // reported under a fixed word for its location: project, archive, device or sim.
    make_dir(home / kDerived / "\xff");
    make_dir(home / kArchives / "2024-01-02");
    make_dir(home / kArchives / "\xfe");
    make_dir(home / kDeviceSupport / "17.2 (21C62)");
    make_dir(home / kDeviceSupport / "\xfd");
    make_dir(home / kSimulators / "0A1B-DEVICE");
    make_dir(home / kSimulators / "\xfc");
    // The Docker folder is left empty, so its item is expected to have size 0.
    make_dir(home / kDocker);

    const auto items = scan_ok(home.path(), {}, std::nullopt);
    // Within a location the listing's order holds; compare location by location.
    std::vector<std::vector<std::string>> groups(5);
    for (const auto& item : items) {
        EXPECT_EQ(item.category, models::Category::DeveloperTools);
        // The names that are not UTF-8 are found, never deletable.
        EXPECT_EQ(item.is_deletable, item.path.find("\xEF\xBF\xBD") == std::string::npos)
            << item.path;
        EXPECT_FALSE(item.has_children);
        // The id is checked only for length, not content.
        EXPECT_EQ(item.id.size(), 36u);
        EXPECT_TRUE(item.last_modified.has_value());
        EXPECT_FALSE(item.last_accessed.has_value());
        const std::string parent = fs::path(item.path).parent_path().string();
        std::size_t group = 4;
        if (parent == (home / kDerived).string()) group = 0;
        if (parent == (home / kArchives).string()) group = 1;
        if (parent == (home / kDeviceSupport).string()) group = 2;
        if (parent == (home / kSimulators).string()) group = 3;
        groups[group].push_back(item.name);
    }
    // Each group is sorted before comparing, because the order within a location follows the
    // directory listing, which the test does not control.
    auto sorted = [](std::vector<std::string> v) {
        std::ranges::sort(v);
        return v;
    };
    EXPECT_EQ(sorted(groups[0]),
              (std::vector<std::string>{"DerivedData AppA-abc", "DerivedData Linked",
                                        "DerivedData project"}));
    EXPECT_EQ(sorted(groups[1]),
              (std::vector<std::string>{"Xcode Archive 2024-01-02", "Xcode Archive archive"}));
    EXPECT_EQ(sorted(groups[2]), (std::vector<std::string>{"iOS DeviceSupport 17.2 (21C62)",
                                                           "iOS DeviceSupport device"}));
    EXPECT_EQ(sorted(groups[3]),
              (std::vector<std::string>{"Simulator 0A1B-DEVICE", "Simulator sim"}));
    EXPECT_EQ(groups[4], (std::vector<std::string>{"Docker Desktop data"}));
    // Locations come in their fixed order, Docker last.
    ASSERT_EQ(items.size(), 10u);
    EXPECT_TRUE(items[0].name.starts_with("DerivedData "));
    EXPECT_TRUE(items[3].name.starts_with("Xcode Archive "));
    EXPECT_TRUE(items[5].name.starts_with("iOS DeviceSupport "));
    EXPECT_TRUE(items[7].name.starts_with("Simulator "));

    for (const auto& item : items) {
        if (item.name == "DerivedData AppA-abc") {
            EXPECT_EQ(item.size_bytes, 300u);
            EXPECT_EQ(item.verdict, Verdict::Remove);
            EXPECT_EQ(item.related_app, "Xcode");
            EXPECT_EQ(item.description, "Xcode build products; safe to delete (will rebuild).");
            EXPECT_EQ(item.path, (home / kDerived / "AppA-abc").string());
        } else if (item.name == "DerivedData Linked") {
            EXPECT_EQ(item.size_bytes, 7u);
        } else if (item.name == "DerivedData project") {
            // The path keeps the same replacement sequence that made the item non-deletable above,
            // placed after the location folder.
            EXPECT_EQ(item.path, (home / kDerived).string() + "/\xEF\xBF\xBD");
        } else if (item.name == "Xcode Archive 2024-01-02") {
            EXPECT_EQ(item.verdict, Verdict::Review);
            EXPECT_EQ(item.description, "Old app archive; verify you do not need it.");
        } else if (item.name == "iOS DeviceSupport device") {
            EXPECT_EQ(item.verdict, Verdict::Remove);
            EXPECT_EQ(item.description,
                      "Device support symbols; Xcode can re-download when needed.");
        } else if (item.name == "Simulator 0A1B-DEVICE") {
            EXPECT_EQ(item.verdict, Verdict::Review);
            EXPECT_EQ(item.related_app, "Xcode");
            EXPECT_EQ(item.description, "iOS Simulator device data; big but may be in use.");
        } else if (item.name == "Docker Desktop data") {
            EXPECT_EQ(item.size_bytes, 0u);
            EXPECT_EQ(item.verdict, Verdict::Review);
            // Unlike the Xcode locations, the Docker item carries no related app.
            EXPECT_FALSE(item.related_app.has_value());
            EXPECT_EQ(item.description, "Docker Desktop container data; review before deleting.");
            EXPECT_EQ(item.path, (home / kDocker).string());
        }
    }
}

// The error text is "read <label>: <system message>", and the label names the location:
// Simulators, DerivedData, Archives or DeviceSupport. No partial list comes back.
TEST(DeveloperTools, AnUnlistableLocationFailsTheWholeScan) {
    testing::TempDir home;
    make_dir(home / kDerived / "AppA");
    make_dir(home / kDocker);
    // A plain file where the Simulators folder should be makes listing it fail, while DerivedData
    // and Docker are still valid.
    write_file(home / kSimulators, 10);  // exists, but cannot be listed
    auto items = scan_developer(home.path(), {}, std::nullopt);
    ASSERT_FALSE(items);
    EXPECT_EQ(items.error(), "read Simulators: Not a directory");

    // Listing comes before the scope: a scope elsewhere fails too.
    testing::TempDir other;
    // A second home is needed because the first one already fails on Simulators before
    // DerivedData's error could show.
    write_file(other / kDerived, 10);
    const std::vector<fs::path> scope{other / "Documents"};
    items = scan_developer(other.path(), {}, std::span(scope));
    ASSERT_FALSE(items);
    EXPECT_EQ(items.error(), "read DerivedData: Not a directory");

    testing::TempDir third;
    // The Archives and DeviceSupport cases each get their own home so that only one location is
    // broken at a time.
    write_file(third / kArchives, 1);
    EXPECT_EQ(scan_developer(third.path(), {}, std::nullopt).error(),
              "read Archives: Not a directory");
    testing::TempDir fourth;
    write_file(fourth / kDeviceSupport, 1);
    EXPECT_EQ(scan_developer(fourth.path(), {}, std::nullopt).error(),
              "read DeviceSupport: Not a directory");
}

// Scope entries may sit above or below an item's path, and exclusions accept both a "~/" form and
// an absolute path.
TEST(DeveloperTools, ScopeAndExclusionPickSubfolders) {
    testing::TempDir home;
    make_dir(home / kSimulators / "DEV-1/data/Containers");
    make_dir(home / kSimulators / "DEV-2");
    make_dir(home / kDerived / "AppA");
    make_dir(home / kDerived / "AppB");
    make_dir(home / kDocker);

    // A scope path deep inside DEV-1 still yields the DEV-1 item, while DEV-2 and the other
    // locations are left out.
    const std::vector<fs::path> inside{home / kSimulators / "DEV-1/data/Containers"};
    EXPECT_EQ(testing::item_names(scan_ok(home.path(), {}, std::span(inside))),
              (std::vector<std::string>{"Simulator DEV-1"}));

    // A scope path that is an ancestor of the Docker folder selects the Docker item only.
    const std::vector<fs::path> library{home / "Library/Containers"};
    EXPECT_EQ(testing::item_names(scan_ok(home.path(), {}, std::span(library))),
              (std::vector<std::string>{"Docker Desktop data"}));

    // AppA is excluded through the home-relative "~/" spelling and Docker through its absolute
    // path; both forms must match.
    const std::vector<std::string> excludes{"~/" + (kDerived / "AppA").string(),
                                            (home / kDocker).string()};
    const std::vector<std::string> expected_excl{"DerivedData AppB"};
    // The scope covers both DerivedData and Docker, so only the exclusions account for AppA and
    // Docker being missing from the result.
    auto scoped = std::vector<fs::path>{home / kDerived, home / kDocker};
    EXPECT_EQ(testing::item_names(scan_ok(home.path(), excludes, std::span(scoped))),
              expected_excl);
}

TEST(DeveloperTools, DockerFolderOfAnyTypeIsOneItem) {
    testing::TempDir home;
    // A regular file at the Docker location is still one item, and its size comes from the file
    // itself.
    write_file(home / kDocker, 42);
    const auto items = scan_ok(home.path(), {}, std::nullopt);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "Docker Desktop data");
    EXPECT_EQ(items[0].size_bytes, 42u);
}

}  // namespace
}  // namespace brindle::scanner::developer
