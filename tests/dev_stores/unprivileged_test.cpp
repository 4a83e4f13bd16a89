// Errors that root never meets (it reads and writes everything), checked in a forked child that
// has dropped to an unprivileged user.

#include <pwd.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

#include "dev_stores/cache.hpp"
#include "dev_stores/lifecycle.hpp"
#include "dev_stores/listing.hpp"
#include "scanner/engine.hpp"
#include "support/child.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_home.hpp"

namespace brindle::dev_stores {
namespace {

namespace fs = std::filesystem;
using models::StoreKind;
using testing::expect_equal;

// Turns any result that converts to bool and has error() into text: '(success)' for a value,
// otherwise the error string, so expect_equal can compare either.
std::string error_of(const auto& result) { return result ? "(success)" : result.error(); }

// Fixture for checks that need root, so that a forked child can drop to another user. The
// temporary home is passed to open_to_everyone so that user can reach it.
class Unprivileged : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing::running_as_root()) GTEST_SKIP() << "only root can drop to another user";
        testing::open_to_everyone(home_.path());
    }
    testing::TempHome home_;
};

// Root creates closed/ with mode 0700, so the unprivileged child cannot list it. Both listing
// functions must report the same 'read_dir: Permission denied' text.
TEST_F(Unprivileged, AFolderThatCannotBeOpenedIsAReadDirError) {
    const fs::path closed = home_ / "closed";
    testing::write_file(closed / "file", 10);
    ASSERT_EQ(::chmod(closed.c_str(), 0700), 0);
    // The child returns the mismatch reports joined together; an empty string means every check
    // passed.
    const std::string report = testing::in_unprivileged_child([&] {
        return expect_equal("walk_listing", error_of(walk_listing(closed)),
                            "read_dir: Permission denied") +
               expect_equal("collect_immediate_files", error_of(collect_immediate_files(closed)),
                            "read_dir: Permission denied");
    });
    EXPECT_EQ(report, "");
}

// Files the child cannot read must make read_kind, load_result and load_folder fail at the 'read
// store cache' step. npm.json is readable, but save_result must fail at its 'open store cache'
// step.
TEST_F(Unprivileged, StoreCacheFilesThatCannotBeReadOrWrittenNameTheirStep) {
    const fs::path dir = home_ / ".brindle" / "dev-stores";
    testing::write_text(dir / "npm.json", R"({"version":4,"roots":{}})");
    testing::write_text(dir / "cargo.json", R"({"version":4,"roots":{}})");
    testing::write_text(dir / "folders.json", R"({"version":4,"folders":{}})");
    for (const fs::path& open : {home_ / ".brindle", dir}) testing::open_to_everyone(open);
    // Readable by all, but neither the folder nor the files writable by the child.
    ASSERT_EQ(::chmod((dir / "npm.json").c_str(), 0644), 0);
    ASSERT_EQ(::chmod((dir / "cargo.json").c_str(), 0600), 0);
    ASSERT_EQ(::chmod((dir / "folders.json").c_str(), 0600), 0);
    const models::StoreEntriesResult empty;
    const std::string report = testing::in_unprivileged_child([&] {
        const std::string unreadable = "read store cache: Permission denied";
        return expect_equal("read_kind", error_of(cache::read_kind(StoreKind::Cargo)), unreadable) +
               expect_equal("load_result", error_of(cache::load_result(StoreKind::Cargo, "/r")),
                            unreadable) +
               expect_equal("load_folder", error_of(cache::load_folder("/f")), unreadable) +
               expect_equal("save_result",
                            error_of(cache::save_result(StoreKind::Npm, "/r", empty)),
                            "open store cache: Permission denied");
    });
    EXPECT_EQ(report, "");
    // The failed save leaves npm.json exactly as written.
    EXPECT_EQ(testing::read_text(dir / "npm.json"), R"({"version":4,"roots":{}})");
}

// With no HOME the home comes from the password database; a user who has no entry there has no
// home at all.
TEST_F(Unprivileged, NoHomeAndNoPasswordEntryIsNoHomeDirectory) {
    // Zero means no candidate was found; root's own uid is never a usable choice.
    uid_t stranger = 0;
    for (uid_t candidate : {uid_t{65533}, uid_t{424242}, uid_t{3999999}}) {
        if (::getpwuid(candidate) == nullptr) {
            stranger = candidate;
            break;
        }
    }
    ASSERT_NE(stranger, 0u) << "every candidate user has a password entry";
    // HOME is cleared before forking, so the child starts without it.
    testing::ScopedEnv no_home("HOME", std::nullopt);
    const std::string report = testing::in_unprivileged_child(
        [] {
            const std::string no_home_text = "Could not resolve user home directory.";
            testing::RecordingSink sink;
            const std::atomic<bool> cancel{false};
            // Listing, warming and a full scan must each fail with the same message.
            return expect_equal("list_entries_for_path", error_of(list_entries_for_path("/x")),
                                no_home_text) +
                   expect_equal("warm_all_inventories", error_of(warm_all_inventories()),
                                no_home_text) +
                   expect_equal(
                       "run_scan",
                       error_of(scanner::run_scan(sink, cancel, {}, false, {}, nullptr, {})),
                       no_home_text);
        },
        stranger, stranger);
    EXPECT_EQ(report, "");
}

}  // namespace
}  // namespace brindle::dev_stores
