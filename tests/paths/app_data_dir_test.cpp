#include "paths/app_data_dir.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "activity_log/activity_log.hpp"
#include "config/config.hpp"
#include "dev_stores/cache.hpp"
#include "scan_cache/store.hpp"
#include "support/temp_home.hpp"
#include "walk_index/walk_index.hpp"

namespace brindle::paths {
namespace {

namespace fs = std::filesystem;

TEST(AppDataDir, PrefersCurrentNameThenLegacyNeverCreates) {
    testing::TempHome home;
    EXPECT_EQ(app_data_dir(), home / ".brindle");
    EXPECT_FALSE(fs::exists(home / ".brindle"));

    testing::make_dir(home / ".ambervale");
    EXPECT_EQ(app_data_dir(), home / ".ambervale");

    testing::make_dir(home / ".brindle");
    EXPECT_EQ(app_data_dir(), home / ".brindle");
}

TEST(AppDataDir, LegacyLinkCountsByItsTarget) {
    testing::TempHome home;
    fs::create_directory_symlink(home / "missing", home / ".ambervale");
    EXPECT_EQ(app_data_dir(), home / ".brindle");
}

// Every writer of the application's own files, and the file each writes.
struct OwnFileWriter {
    const char* file;                                   // below the data directory
    std::function<std::optional<std::string>()> write;  // the error, if any
    // Whether a link at the file is replaced by the new file; else the write is refused.
    bool replaces_link = true;
};

template <class T>
std::optional<std::string> error_of(const std::expected<T, std::string>& outcome) {
    if (outcome) return std::nullopt;
    return outcome.error();
}

std::vector<OwnFileWriter> own_file_writers() {
    return {
        {"config.json", [] { return error_of(config::save_app_config(config::AppConfig{})); }},
        {"scan-results.json", [] { return error_of(scan_cache::write_store({})); }},
        {"walk-index.json", [] { return error_of(walk_index::WalkIndex{}.save()); }},
        {"dev-stores/folders.json",
         [] { return error_of(dev_stores::cache::save_folder("/f", {})); }},
        {"dev-stores/npm.json",
         [] { return error_of(dev_stores::cache::save_result(models::StoreKind::Npm, "/r", {})); }},
        {"activity.jsonl", [] { return error_of(activity_log::clear_activity_logs_cmd()); }},
        {"activity.jsonl",
         [] {
             activity_log::ActivityEntry entry;
             entry.event = "scan_started";
             return error_of(activity_log::append_activity(entry));
         },
         false},
    };
}

// What a folder holds, file by file: name below it and content.
std::map<std::string, std::string> contents_of(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        contents[name] = entry.is_symlink()     ? "link"
                         : entry.is_directory() ? "folder"
                                                : testing::read_text(entry.path());
    }
    return contents;
}

// A link in a file's place is replaced by the new file (or, for an append, refused); whatever it
// named stays as it was. Run as root, a planted link would otherwise replace a system file.
TEST(OwnFiles, ALinkInAFilesPlaceIsReplacedNeverWrittenThrough) {
    for (const OwnFileWriter& writer : own_file_writers()) {
        SCOPED_TRACE(writer.file);
        testing::TempHome home;
        testing::TempDir outside;
        testing::write_text(outside / "victim", "mine");
        const fs::path file = home / ".brindle" / writer.file;
        testing::make_dir(file.parent_path());
        fs::create_symlink(outside / "victim", file);
        const auto error = writer.write();
        EXPECT_EQ(testing::read_text(outside / "victim"), "mine");
        EXPECT_EQ(contents_of(outside.path()).size(), 1u);
        if (writer.replaces_link) {
            EXPECT_EQ(error, std::nullopt);
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        } else {
            ASSERT_TRUE(error);
            EXPECT_TRUE(error->ends_with(": Too many levels of symbolic links")) << *error;
            EXPECT_TRUE(fs::is_symlink(file));
        }
    }
}

// A data directory, or its store-cache folder, that is a link is never written through: each
// write fails naming the link, and the place it names keeps what it held.
TEST(OwnFiles, AFolderOfOursThatIsALinkIsNeverWrittenThrough) {
    for (const char* folder : {".brindle", ".brindle/dev-stores"}) {
        for (const OwnFileWriter& writer : own_file_writers()) {
            SCOPED_TRACE(std::string(folder) + " for " + writer.file);
            testing::TempHome home;
            testing::TempDir outside;
            for (const OwnFileWriter& each : own_file_writers())
                testing::write_text(outside / ".brindle" / each.file, "mine");
            const fs::path linked = home / folder;
            testing::make_dir(linked.parent_path());
            fs::create_directory_symlink(outside / folder, linked);
            const auto before = contents_of(outside.path());
            const auto error = writer.write();
            EXPECT_EQ(contents_of(outside.path()), before);
            const bool below =
                fs::path(writer.file).has_parent_path() || std::string_view(folder) == ".brindle";
            if (!below) continue;
            ASSERT_TRUE(error);
            EXPECT_TRUE(error->ends_with(": Too many levels of symbolic links")) << *error;
        }
    }
}

}  // namespace
}  // namespace brindle::paths
