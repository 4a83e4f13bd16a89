#include "cleaner/permanent.hpp"

#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cleaner/path_checks.hpp"
#include "models/json.hpp"
#include "support/child.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_home.hpp"

namespace brindle::cleaner::permanent {
namespace {

namespace fs = std::filesystem;

std::string progress(const std::string& current, std::uint64_t completed, std::uint64_t total,
                     std::uint64_t deleted, std::uint64_t total_bytes) {
    return models::to_json(models::DeleteProgress{current, completed, total, deleted, total_bytes});
}

std::vector<std::string> payloads(const testing::RecordingSink& sink) {
    std::vector<std::string> out;
    for (const auto& event : sink.events()) {
        EXPECT_EQ(event.name, "delete_progress");
        out.push_back(event.payload);
    }
    return out;
}

TEST(DeletePermanently, ProgressBeforeEachPathAndAtTheEnd) {
    testing::TempHome home;
    const std::string a = (home / "a").string();
    const std::string missing = (home / "missing").string();
    const std::string c = (home / "c").string();
    struct Case {
        std::string name;
        std::vector<std::string> paths;
        bool dry_run;
        std::vector<std::string> events;
        models::DeleteResult result;
        bool a_left;
    };
    const std::vector<Case> cases = {
        {"second of three fails",
         {a, missing, c},
         false,
         {progress(a, 0, 3, 0, 300), progress(missing, 1, 3, 100, 300), progress(c, 2, 3, 100, 300),
          progress("", 3, 3, 300, 300)},
         {{a, c}, {{missing, "No such file or directory (os error 2)"}}, 300},
         false},
        {"dry run of three, one given twice",
         {a, c, a},
         true,
         {progress(a, 0, 3, 0, 400), progress(c, 1, 3, 100, 400), progress(a, 2, 3, 300, 400),
          progress("", 3, 3, 400, 400)},
         {{a, c, a}, {}, 400},
         true},
        {"no paths", {}, false, {progress("", 0, 0, 0, 0)}, {}, true},
    };
    for (const Case& test : cases) {
        testing::write_file(home / "a" / "f", 100);
        testing::write_file(home / "c", 200);
        testing::RecordingSink sink;
        const models::DeleteResult result =
            delete_paths_permanently(test.paths, test.dry_run, sink);
        EXPECT_EQ(payloads(sink), test.events) << test.name;
        EXPECT_EQ(result, test.result) << test.name;
        EXPECT_EQ(fs::exists(home / "a" / "f"), test.a_left) << test.name;
    }
}

TEST(DeletePermanently, LinksGoAndWhatTheyLeadToStays) {
    testing::TempHome home;
    const fs::path outside = home / "outside";
    testing::write_file(outside / "big", 50'000'000);
    fs::create_directory_symlink(outside, home / "link");
    testing::write_file(home / "tree" / "f", 10);
    fs::create_directory_symlink(outside, home / "tree" / "inner-link");

    // The link alone is measured: only the link goes.
    EXPECT_EQ(path_size(home / "link"), outside.string().size());
    EXPECT_EQ(path_size(home / "tree"), 10u);

    testing::RecordingSink sink;
    const auto result =
        delete_paths_permanently({(home / "link").string(), (home / "tree").string()}, false, sink);
    EXPECT_TRUE(result.failed.empty());
    EXPECT_EQ(result.bytes_freed, outside.string().size() + 10);
    EXPECT_FALSE(fs::exists(fs::symlink_status(home / "link")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(home / "tree")));
    EXPECT_TRUE(fs::exists(outside / "big"));
}

TEST(DeletePermanently, RefusedPathsFailUntouchedAndUnmeasured) {
    testing::TempHome home;
    testing::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
    const fs::path h = home.path();
    testing::make_dir(h / "Downloads");
    testing::write_file(h / ".ssh" / "id", 1);
    testing::write_file(h / ".local" / "share" / "Trash" / "files" / "x", 1);
    fs::create_directory_symlink(h.parent_path(), h / "up");
    fs::create_directory_symlink("/var", h / "var-link");
    const std::string absolute = "Refused: the path is not absolute.";
    const std::string dots = "Refused: the path has a \".\" or \"..\" component.";
    const std::string root = "Refused: \"/\" is never removed.";
    const std::string home_text = "Refused: the path is the home folder or holds it.";
    const std::string trash = "Refused: the path is the Trash folder.";
    const std::string never = "Refused: the path lies in a folder that is never touched.";
    const std::string nul = "Refused: the path contains a NUL byte.";
    const std::vector<models::DeleteFailure> cases = {
        // The system would stop at the NUL: the home itself, and "/".
        {h.string() + std::string("\0x", 2), nul},
        {std::string("/\0x", 3), nul},
        {"Downloads", absolute},
        {"", absolute},
        {(h / "Downloads/../.ssh").string(), dots},
        {(h / "./Downloads").string(), dots},
        {"/", root},
        {"//", root},
        {h.string(), home_text},
        {h.string() + "/", home_text},
        {h.parent_path().string(), home_text},
        {(h / "up" / h.filename()).string(), home_text},
        {(h / ".local/share/Trash").string(), trash},
        {(h / ".ssh").string(), never},
        {(h / "Downloads/.gnupg").string(), never},
        {"/etc/hostname", never},
        {"/var", never},
        {"/var/tmp/x", never},
        {"/boot", never},
        {"/opt/x", never},
        {"/srv", never},
        {"/proc/self", never},
        {"/lib64/x", never},
        {"/run/user", never},
        {"/snap/x", never},
        {"/dev/null", never},
        {(h / "var-link" / "x").string(), never},
    };
    std::vector<std::string> paths;
    for (const auto& [path, reason] : cases) paths.push_back(path);
    for (bool dry_run : {true, false}) {
        testing::RecordingSink sink;
        const auto result = delete_paths_permanently(paths, dry_run, sink);
        EXPECT_TRUE(result.succeeded.empty());
        EXPECT_EQ(result.failed, cases);
        EXPECT_EQ(result.bytes_freed, 0u);
        EXPECT_EQ(sink.events().back().payload, progress("", cases.size(), cases.size(), 0, 0));
    }
    EXPECT_TRUE(fs::exists(h / ".ssh" / "id"));
    EXPECT_TRUE(fs::exists(h / ".local" / "share" / "Trash" / "files" / "x"));
    EXPECT_TRUE(fs::exists(h / "Downloads"));
    EXPECT_TRUE(fs::exists("/etc/hostname"));
}

TEST(DeletePermanently, AHomeInASystemFolderKeepsItsOwnRules) {
    // Some systems keep homes under /var; what is in the home is the user's, the rest is not.
    std::string pattern = "/var/tmp/brindle-home-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path h = pattern;
    struct RemoveAfter {
        fs::path path;
        ~RemoveAfter() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } remove_after{h};
    testing::ScopedEnv home("HOME", h.string());
    testing::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
    testing::write_file(h / "Projects" / "big", 5);
    testing::write_file(h / ".ssh" / "id", 1);
    testing::RecordingSink sink;
    const auto result = delete_paths_permanently(
        {(h / "Projects").string(), (h / ".ssh").string(), h.string()}, false, sink);
    EXPECT_EQ(result.succeeded, (std::vector<std::string>{(h / "Projects").string()}));
    EXPECT_EQ(
        result.failed,
        (std::vector<models::DeleteFailure>{
            {(h / ".ssh").string(), "Refused: the path lies in a folder that is never touched."},
            {h.string(), "Refused: the path is the home folder or holds it."}}));
    EXPECT_TRUE(fs::exists(h / ".ssh" / "id"));
}

TEST(DeletePermanently, ARelativeHomeIsNoHome) {
    testing::TempDir dir;
    testing::write_file(dir / "h" / "x", 1);
    testing::ScopedEnv home("HOME", "h");
    testing::RecordingSink sink;
    const auto result = delete_paths_permanently({(dir / "h" / "x").string()}, false, sink);
    EXPECT_EQ(
        result.failed,
        (std::vector<models::DeleteFailure>{{(dir / "h" / "x").string(), "No home directory."}}));
    EXPECT_TRUE(fs::exists(dir / "h" / "x"));
}

TEST(DeletePermanently, AFolderChangedAfterTheGuardIsRefusedAndNothingTouched) {
    testing::TempHome home;
    testing::TempDir outside;
    const fs::path h = home.path();
    struct Case {
        std::string name;
        std::function<void()> change;
        std::string failure = "Refused: the path changed while it was being deleted.";
    };
    const std::vector<Case> cases = {
        {"a link in its place",
         [&] {
             fs::rename(h / "a", h / "a-moved");
             fs::create_directory_symlink(outside.path(), h / "a");
         },
         "Refused: the path goes through a symbolic link: " + (h / "a").string()},
        {"another folder in its place",
         [&] {
             fs::rename(h / "a", h / "a-moved");
             fs::create_directory(h / "a");
             fs::create_directory_symlink(outside / "sel", h / "a" / "sel");
             testing::write_file(h / "a" / "other", 1);
         }},
        {"a link above it",
         [&] {
             fs::rename(h, outside / "home-moved");
             fs::create_directory_symlink(outside / "home-moved", h);
         }},
    };
    for (const Case& test : cases) {
        for (bool dry_run : {true, false}) {
            testing::write_file(h / "a" / "sel" / "f", 10);
            testing::write_file(outside / "sel" / "canary", 1);
            const std::string path = (h / "a" / "sel").string();
            const auto targets = checked_targets(std::vector<std::string>{path});
            ASSERT_FALSE(targets[0].refusal) << *targets[0].refusal;
            test.change();
            testing::RecordingSink sink;
            const auto result = delete_targets_permanently(targets, dry_run, sink);
            EXPECT_EQ(result.failed, (std::vector<models::DeleteFailure>{{path, test.failure}}))
                << test.name;
            EXPECT_EQ(result.bytes_freed, 0u) << test.name;
            EXPECT_TRUE(fs::exists(outside / "sel" / "canary")) << test.name;
            // Put back as it was.
            if (fs::is_symlink(h)) {
                fs::remove(h);
                fs::rename(outside / "home-moved", h);
            } else {
                fs::remove_all(h / "a");
                fs::rename(h / "a-moved", h / "a");
            }
            EXPECT_TRUE(fs::exists(h / "a" / "sel" / "f")) << test.name;
        }
    }
}

// A folder bound inside the selection, or selected itself: what it shows lies elsewhere.
TEST(DeletePermanently, ABindMountInsideOrSelectedIsNeitherEmptiedNorCounted) {
    testing::TempHome home;
    testing::TempDir outside;
    const fs::path h = home.path();
    testing::write_file(outside / "keep", 1000);
    testing::write_file(h / "sel" / "f", 100);
    testing::make_dir(h / "sel" / "inner" / "bound");
    const int status = testing::in_mount_namespace([&] {
        const fs::path bound = h / "sel" / "inner" / "bound";
        if (::mount(outside.path().c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return testing::kMountingNotAllowed;
        int failures = 0;
        if (path_size(h / "sel") != 100) ++failures;
        testing::RecordingSink sink;
        const auto result = delete_paths_permanently({(h / "sel").string()}, false, sink);
        const models::DeleteFailure busy{(h / "sel").string(),
                                         "Device or resource busy (os error 16)"};
        // The rest of the selection went, and counts.
        if (result.failed !=
            std::vector<models::DeleteFailure>{
                {busy.first, "cannot remove " + bound.string() + ": " + busy.second}})
            ++failures;
        if (sink.events().back().payload != progress("", 1, 1, 100, 100)) ++failures;
        if (!fs::exists(outside / "keep") || fs::exists(h / "sel" / "f")) ++failures;
        testing::RecordingSink alone_sink;
        const auto alone = delete_paths_permanently({bound.string()}, false, alone_sink);
        if (alone.failed != std::vector<models::DeleteFailure>{{bound.string(), busy.second}})
            ++failures;
        if (alone_sink.events().back().payload != progress("", 1, 1, 0, 0)) ++failures;
        if (!fs::exists(outside / "keep")) ++failures;
        ::umount(bound.c_str());
        return failures;
    });
    if (status == testing::kMountingNotAllowed) GTEST_SKIP() << "bind mounts are not allowed here";
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace brindle::cleaner::permanent
