/*
 * Tests the nvm, pyenv and rbenv stores and their shared helpers version_root and
 * inventory_versions. Detection yields one root per existing versions folder. Inventory marks the
 * version folder modified most recently as Active and kept, and in these cases every other version
 * is Older with a Remove verdict. The active one is chosen before empty folders are dropped, so an
 * empty newest version leaves nothing active. Tests write the version files first, pin the times
 * afterwards, and compare entries as text lines.
 */
#include "dev_stores/stores/version_managers.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dev_stores/inventory.hpp"
#include "support/store_run.hpp"
#include "support/temp_home.hpp"

namespace brindle::dev_stores::stores::version_managers {
namespace {

namespace fs = std::filesystem;
using models::StoreKind;
using testing::make_dir;
using testing::set_age;
using testing::set_mtime;
using testing::write_file;

const std::string kActive = "Newest installed version; likely still in use.";
const std::string kOlder = "Older than the newest installed version; safe if unused.";

// For each store, no folder and a dangling symlink both give no root. A real folder gives exactly
// one root with the expected label and description.
TEST(VersionManagerDetect, OneRootPerExistingVersionsFolder) {
    struct Case {
        std::shared_ptr<DevStore> store;
        StoreKind kind;
        std::string folder;
        std::string label;
        std::string description;
    };
    const std::vector<Case> cases = {
        {std::make_shared<NvmStore>(), StoreKind::Nvm, ".nvm/versions/node", "Node (nvm)",
         "nvm Node.js versions. Newest may still be active."},
        {std::make_shared<PyenvStore>(), StoreKind::Pyenv, ".pyenv/versions", "Python (pyenv)",
         "pyenv Python versions. Newest may still be active."},
        {std::make_shared<RbenvStore>(), StoreKind::Rbenv, ".rbenv/versions", "Ruby (rbenv)",
         "rbenv Ruby versions. Newest may still be active."},
    };
    for (const Case& c : cases) {
        testing::TempHome home;
        EXPECT_EQ(c.store->kind(), c.kind);
        EXPECT_TRUE(c.store->detect(home.path()).empty()) << c.folder;
        // The parent is created first so the symlink can be placed; its target, gone, never
        // exists.
        fs::create_directories((home / c.folder).parent_path());
        fs::create_symlink(home / "gone", home / c.folder);
        EXPECT_TRUE(c.store->detect(home.path()).empty()) << c.folder << " as a dangling link";
        // fs::remove deletes the link itself, making room for a real folder at that path.
        fs::remove(home / c.folder);
        make_dir(home / c.folder);
        EXPECT_EQ(c.store->detect(home.path()),
                  (std::vector<StoreRoot>{{home / c.folder, c.label, c.description, c.kind}}));
        // An existing but empty folder is a root with nothing in it.
        EXPECT_TRUE(testing::shown_entries(*c.store, home.path()).empty()) << c.folder;
    }
}

TEST(VersionManagerInventory, NewestByTimeIsActiveBeforeSizesAreKnown) {
    struct Case {
        std::string title;
        // Builds the versions under the root, times last.
        std::function<void(const fs::path& root)> build;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {"a year and a week old",
         [](const fs::path& root) {
             write_file(root / "v18.19.0/bin/node", 300);
             set_age(root / "v18.19.0", 365);
             write_file(root / "v20.11.1/bin/node", 200);
             set_age(root / "v20.11.1", 7);
             write_file(root / "v16.0.0/bin/node", 400);
             set_age(root / "v16.0.0", 500);
         },
         {"Older Node v16.0.0 | Remove | " + kOlder + " | 400 | deletable",
          "Older Node v18.19.0 | Remove | " + kOlder + " | 300 | deletable",
          "Active Node v20.11.1 | Keep | " + kActive + " | 200"}},
        {"the newest is empty, so none is active",
         [](const fs::path& root) {
             write_file(root / "v18.19.0/bin/node", 300);
             set_age(root / "v18.19.0", 365);
             make_dir(root / "v22.0.0");
             set_age(root / "v22.0.0", 1);
         },
         {"Older Node v18.19.0 | Remove | " + kOlder + " | 300 | deletable"}},
        {"a name that is not UTF-8 is \"item\", listed but never deletable",
         [](const fs::path& root) {
             write_file(root / "v20.11.1/bin/node", 200);
             set_age(root / "v20.11.1", 2);
             write_file(root / "v\xff/bin/node", 100);
             set_age(root / "v\xff", 3);
         },
         {"Older Node item | Remove | " + kOlder + " | 100",
          "Active Node v20.11.1 | Keep | " + kActive + " | 200"}},
        {"loose files are no versions",
         [](const fs::path& root) {
             write_file(root / "v20.11.1/bin/node", 200);
             set_age(root / "v20.11.1", 30);
             // A plain file at the root is not a version, however large it is.
             write_file(root / "notes.txt", 900);
         },
         {"Active Node v20.11.1 | Keep | " + kActive + " | 200"}},
    };
    for (const Case& c : cases) {
        testing::TempHome home;
        const fs::path root = home / ".nvm/versions/node";
        make_dir(root);
        c.build(root);
        // Each line reads name | verdict | reason | size, with ' | deletable' appended only for
        // deletable entries.
        EXPECT_EQ(testing::entry_lines(testing::shown_entries(NvmStore(), home.path())), c.shown)
            << c.title;
    }
}

// Ties keep the listing order, and a time before 1970 counts as 0, so it ties with 0.
TEST(VersionManagerInventory, EqualTimesLeaveTheFirstListedActive) {
    struct Case {
        std::int64_t first_time;
        std::int64_t second_time;
    };
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    // In the first case both folders are a day old. In the second, the first folder is set an hour
    // before 1970, which counts as 0 and so ties with the second at exactly 0.
    for (const Case& c : std::vector<Case>{{now - 86'400, now - 86'400}, {-3'600, 0}}) {
        testing::TempHome home;
        const fs::path root = home / ".pyenv/versions";
        write_file(root / "3.11.8/bin/python", 100);
        write_file(root / "3.12.2/bin/python", 200);
        // The order is taken from child_dirs, so the first-listed folder is known whatever order
        // the file system returns.
        const std::vector<fs::path> listed = inventory::child_dirs(root);
        ASSERT_EQ(listed.size(), 2u);
        set_mtime(listed[0], c.first_time);
        set_mtime(listed[1], c.second_time);

        auto shown = testing::shown_entries(PyenvStore(), home.path());
        ASSERT_EQ(shown.size(), 2u);
        // On a tie the first listed stays active and is shown after the older one.
        EXPECT_EQ(shown[1].name, "Active Python " + listed[0].filename().string()) << c.first_time;
        EXPECT_EQ(shown[0].name, "Older Python " + listed[1].filename().string()) << c.first_time;
    }
}

// The helpers take the kind and the display word as arguments. A folder with one version gives one
// root with the given label and description, and that version is 'Active Ruby 3.3.0' and not
// deletable. A missing folder gives an empty list rather than an error.
TEST(VersionManagerInventory, SharedOperationsTakeTheirWordAndKind) {
    testing::TempHome home;
    write_file(home / "rubies/3.3.0/bin/ruby", 10);
    EXPECT_EQ(version_root(StoreKind::Rbenv, home / "rubies", "L", "D"),
              (std::vector<StoreRoot>{{home / "rubies", "L", "D", StoreKind::Rbenv}}));
    auto entries = inventory_versions(StoreKind::Rbenv, "Ruby", home / "rubies");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Active Ruby 3.3.0");
    EXPECT_FALSE(entries[0].is_deletable);
    EXPECT_TRUE(inventory_versions(StoreKind::Rbenv, "Ruby", home / "missing").empty());
}

}  // namespace
}  // namespace brindle::dev_stores::stores::version_managers
