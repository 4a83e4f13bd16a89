#include "commands/query.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "models/enums.hpp"
#include "scan_cache/state.hpp"
#include "support/child.hpp"
#include "support/command_call.hpp"
#include "support/fake_desktop.hpp"
#include "support/temp_home.hpp"

namespace brindle::commands {
namespace {

namespace fs = std::filesystem;
using testing::make_dir;
using testing::write_file;

class Queries : public ::testing::Test {
  protected:
    platform::CommandResult call(const std::string& name, const std::string& args = "{}") {
        return testing::call_command(app_.handle, name, args);
    }
    std::string ok(const std::string& name, const std::string& args) {
        auto reply = call(name, args);
        EXPECT_TRUE(reply) << name << ": " << reply.error();
        return reply.value_or("");
    }
    std::string err(const std::string& name, const std::string& args) {
        auto reply = call(name, args);
        EXPECT_FALSE(reply) << name << " answered " << reply.value_or("");
        return reply ? "" : reply.error();
    }
    static std::string path_arg(const fs::path& path) {
        return R"({"path":")" + path.string() + R"("})";
    }

    testing::TempHome home_;
    testing::FakeApp app_{std::make_shared<testing::InlineRuntime>(),
                          {std::make_shared<scan_cache::AppScanState>(), nullptr}};
};

// Which of the probe folders exist, and how; listing is refused only to a user who is not root.
TEST(FullDiskAccessProbe, ListingMessagesThenSafariDecides) {
    if (!testing::running_as_root()) GTEST_SKIP() << "only root can drop to another user";
    enum class Kind { Missing, Open, Closed, File, DanglingLink };
    struct Case {
        const char* what;
        Kind messages;
        Kind safari;
        bool granted;
    };
    const std::vector<Case> cases = {
        {"both missing", Kind::Missing, Kind::Missing, true},
        {"messages listable", Kind::Open, Kind::Closed, true},
        {"messages refused", Kind::Closed, Kind::Open, false},
        {"messages missing, safari listable", Kind::Missing, Kind::Open, true},
        {"messages missing, safari refused", Kind::Missing, Kind::Closed, false},
        {"messages missing, safari a file", Kind::Missing, Kind::File, true},
        {"messages a file: it exists", Kind::File, Kind::Closed, true},
        {"messages a dangling link, safari refused", Kind::DanglingLink, Kind::Closed, false},
        {"messages a dangling link, safari missing", Kind::DanglingLink, Kind::Missing, true},
    };
    for (const Case& c : cases) {
        const testing::TempDir home;
        testing::open_to_everyone(home.path());
        make_dir(home / "Library");
        testing::open_to_everyone(home / "Library");
        for (const auto& [kind, name] : {std::pair{c.messages, "Messages"}, {c.safari, "Safari"}}) {
            const fs::path folder = home / "Library" / name;
            if (kind == Kind::Open || kind == Kind::Closed) {
                make_dir(folder / "inner");
                ASSERT_EQ(::chmod(folder.c_str(), kind == Kind::Open ? 0755 : 0700), 0);
            } else if (kind == Kind::File) {
                write_file(folder, 1);
            } else if (kind == Kind::DanglingLink) {
                fs::create_symlink(home / "gone", folder);
            }
        }
        const std::string report = testing::in_unprivileged_child([&] {
            return testing::expect_equal(c.what,
                                         has_full_disk_access(home.path()) ? "true" : "false",
                                         c.granted ? "true" : "false");
        });
        EXPECT_EQ(report, "");
    }
}

TEST_F(Queries, FullDiskAccessAsksTheHomeAndNeedsOne) {
    EXPECT_EQ(ok("check_full_disk_access", "{}"), "true");
    make_dir(home_ / "Library/Messages");
    EXPECT_EQ(ok("check_full_disk_access", "{}"), "true");
    // A relative HOME is no home, and the password database is not asked instead.
    testing::ScopedEnv relative("HOME", "relative/home");
    EXPECT_EQ(err("check_full_disk_access", "{}"), "No home directory.");
}

TEST_F(Queries, FolderFilesComeInPagesOfTwentyLargestFirstWithTheWholeFolderCounted) {
    const fs::path folder = home_ / "files";
    std::uint64_t total = 0;
    for (int n = 1; n <= 45; ++n) {
        write_file(folder / ("f" + std::to_string(n)), 1000 + n);
        total += 1000 + n;
    }
    make_dir(folder / "sub");
    const std::string totals =
        R"("totalCount":45,"totalBytes":)" + std::to_string(total) + R"(,"hasMore":)";
    const std::string base = R"({"path":")" + folder.string() + R"(","offset":0)";
    for (const std::string& args :
         {base + "}", base + R"(,"limit":null})", base + R"(,"limit":0})"}) {
        const std::string page = ok("list_folder_files", args);
        EXPECT_TRUE(page.starts_with(R"({"entries":[{"name":"f45","path":")" +
                                     (folder / "f45").string() + R"(","sizeBytes":1045},)"))
            << page;
        EXPECT_NE(page.find(R"({"name":"f26",)"), std::string::npos) << args;
        EXPECT_EQ(page.find(R"({"name":"f25",)"), std::string::npos) << args;
        EXPECT_TRUE(page.ends_with(totals + "true}")) << page;
    }
    EXPECT_EQ(
        ok("list_folder_files", R"({"path":")" + folder.string() + R"(","offset":100,"limit":5})"),
        R"({"entries":[],)" + totals + "false}");
    EXPECT_TRUE(err("list_folder_files", R"({"path":"/x","offset":-1})")
                    .starts_with("command list_folder_files: argument offset: "));
}

TEST_F(Queries, ImmediateFilePathsAreThePathsAloneAndNothingForAFile) {
    const fs::path folder = home_ / "loose";
    write_file(folder / "a.log", 3);
    make_dir(folder / "dir");
    EXPECT_EQ(ok("list_immediate_file_paths", path_arg(folder)),
              "[\"" + (folder / "a.log").string() + "\"]");
    EXPECT_EQ(ok("list_immediate_file_paths", path_arg(folder / "a.log")), "[]");
    EXPECT_EQ(ok("list_immediate_file_paths", path_arg(folder / "missing")), "[]");
}

TEST_F(Queries, SubfoldersAndStoreEntriesAnswerTheirListings) {
    write_file(home_ / "tree/big/blob", 5000);
    EXPECT_EQ(ok("list_subfolders", path_arg(home_ / "tree")),
              R"({"folders":[{"name":"big","path":")" + (home_ / "tree/big").string() +
                  R"(","sizeBytes":5000}],"files":null})");
    write_file(home_ / ".npm/_cacache/index", 7);
    const std::string entries = ok("list_store_entries", path_arg(home_ / ".npm"));
    EXPECT_NE(entries.find(R"("name":"Package download cache","path":")" +
                           (home_ / ".npm/_cacache").string() + R"(","sizeBytes":7,)"),
              std::string::npos)
        << entries;
    // The listing's own error is the reply unchanged.
    EXPECT_EQ(err("list_store_entries", path_arg(home_ / "nothing-here")),
              "No developer store registered for " + (home_ / "nothing-here").string());
    EXPECT_EQ(err("list_subfolders", "{}"),
              "command list_subfolders: argument path: missing required value");
}

TEST_F(Queries, BrowserProfilesOfAnUnrelatedFolderAreEmptyAndNeedAHome) {
    make_dir(home_ / "elsewhere");
    EXPECT_EQ(ok("list_browser_profiles", path_arg(home_ / "elsewhere")),
              R"({"entries":[],"truncated":false,"hiddenRemove":0})");
    testing::ScopedEnv relative("HOME", "relative/home");
    EXPECT_EQ(err("list_browser_profiles", path_arg("/x")),
              "Could not resolve user home directory.");
}

TEST_F(Queries, MaintenanceCommandsByStoreKind) {
    for (models::StoreKind kind : models::kAllStoreKinds) {
        const std::string name(models::name(kind));
        const std::string args = R"({"storeKind":")" + name + R"("})";
        auto reply = call("list_maintenance_commands", args);
        switch (kind) {
            case models::StoreKind::Homebrew:
            case models::StoreKind::Go:
            case models::StoreKind::Composer:
            case models::StoreKind::Docker:
                ASSERT_FALSE(reply) << name;
                EXPECT_EQ(reply.error(), "Unknown store kind.");
                EXPECT_EQ(err("run_maintenance_command",
                              R"({"storeKind":")" + name + R"(","commandId":"x","storePath":"/"})"),
                          "Unknown store kind.");
                break;
            case models::StoreKind::Pnpm:
            case models::StoreKind::Npm:
            case models::StoreKind::Yarn:
            case models::StoreKind::Bun:
            case models::StoreKind::Pip:
            case models::StoreKind::Cocoapods:
                ASSERT_TRUE(reply) << name << ": " << reply.error();
                EXPECT_TRUE(reply->starts_with(R"([{"id":")")) << *reply;
                EXPECT_EQ(reply->find(R"(},{)"), std::string::npos) << "one command: " << *reply;
                break;
            default:
                ASSERT_TRUE(reply) << name << ": " << reply.error();
                EXPECT_EQ(*reply, "[]") << name;
        }
    }
    for (const std::string bad : {R"("brew")", R"("Npm")", "null", "3"}) {
        EXPECT_TRUE(err("list_maintenance_commands", R"({"storeKind":)" + bad + "}")
                        .starts_with("command list_maintenance_commands: argument storeKind: "))
            << bad;
    }
}

TEST_F(Queries, BrowserCleanerAnswersItsResultAndReadsTheRequestStrictly) {
    EXPECT_EQ(
        ok("open_browser_cleaner", R"({"request":{"kind":"arc"}})"),
        R"({"opened":false,"message":"Could not open /Applications/Arc.app: No such file or directory"})");
    EXPECT_TRUE(err("open_browser_cleaner", R"({"request":{"kind":"netscape"}})")
                    .starts_with("command open_browser_cleaner: argument request: "));
}

// Runs worker tasks at once and has no blocking thread for anything.
class NoPoolRuntime final : public platform::Runtime {
  public:
    void spawn(platform::Task task) override { task(); }

  protected:
    void run_blocking(platform::Task, std::move_only_function<void(std::string)> refuse) override {
        refuse("no thread");
    }
};

TEST(PoolCommands, ABlockingTaskThatCannotRunAnswersTheCommandsJoinText) {
    testing::FakeApp app(std::make_shared<NoPoolRuntime>(),
                         {std::make_shared<scan_cache::AppScanState>(), nullptr});
    struct Case {
        const char* command;
        const char* args;
        const char* join;
    };
    const std::vector<Case> cases = {
        {"get_disk_info", "{}", "join disk info task: "},
        {"check_full_disk_access", "{}", "fda task join: "},
        {"list_subfolders", R"({"path":"/"})", "list_subfolders join: "},
        {"list_store_entries", R"({"path":"/"})", "list_store_entries join: "},
        {"list_browser_profiles", R"({"path":"/"})", "list_browser_profiles join: "},
        {"list_folder_files", R"({"path":"/","offset":0})", "list_folder_files join: "},
        {"list_immediate_file_paths", R"({"path":"/"})", "list_immediate_file_paths join: "},
        {"list_maintenance_commands", R"({"storeKind":"npm"})", "list_maintenance_commands join: "},
        {"run_maintenance_command",
         R"({"storeKind":"npm","commandId":"cache_clean","storePath":"/"})",
         "run_maintenance_command join: "},
        {"open_browser_cleaner", R"({"request":{"kind":"arc"}})", "open_browser_cleaner join: "},
    };
    for (const Case& c : cases) {
        auto reply = testing::call_command(app.handle, c.command, c.args);
        ASSERT_FALSE(reply) << c.command;
        EXPECT_EQ(reply.error(), std::string(c.join) + "task could not start: no thread");
    }
}

}  // namespace
}  // namespace brindle::commands
