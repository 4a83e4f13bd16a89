#include "dev_stores/maintenance.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_shell.hpp"
#include "support/temp_home.hpp"

namespace brindle::dev_stores::maintenance {
namespace {

namespace fs = std::filesystem;
using models::MaintenanceCommand;
using models::StoreKind;
using testing::FakeShell;
using testing::make_dir;
using testing::ScopedEnv;
using testing::TempHome;

TEST(MaintenanceCommandsFor, SixStoresOfferTheirOneCommandToTheByte) {
    const std::vector<std::pair<StoreKind, MaintenanceCommand>> expected = {
        {StoreKind::Pnpm,
         {"store_prune",
          "Prune unused packages",
          "Runs `pnpm store prune` \xE2\x80\x94 removes unreferenced packages from the global "
          "store. Active projects re-link or re-download as needed.",
          "pnpm",
          {"store", "prune"},
          false,
          false}},
        {StoreKind::Npm,
         {"cache_clean",
          "Clean cache",
          "Runs `npm cache clean --force` \xE2\x80\x94 clears the npm package cache. npm "
          "re-downloads packages as needed.",
          "npm",
          {"cache", "clean", "--force"},
          false,
          false}},
        {StoreKind::Yarn,
         {"cache_clean",
          "Clean cache",
          "Runs `yarn cache clean` \xE2\x80\x94 clears the Yarn package cache. Yarn re-fetches "
          "packages as needed.",
          "yarn",
          {"cache", "clean"},
          false,
          false}},
        {StoreKind::Bun,
         {"cache_rm",
          "Clear install cache",
          "Runs `bun pm cache rm` \xE2\x80\x94 clears bun's install cache. bun re-downloads "
          "packages as needed.",
          "bun",
          {"pm", "cache", "rm"},
          false,
          false}},
        {StoreKind::Pip,
         {"cache_purge",
          "Purge cache",
          "Runs `pip cache purge` \xE2\x80\x94 clears pip's wheel and HTTP caches. pip "
          "re-downloads packages as needed.",
          "pip",
          {"cache", "purge"},
          false,
          false}},
        {StoreKind::Cocoapods,
         {"cache_clean_all",
          "Clean cache",
          "Runs `pod cache clean --all` \xE2\x80\x94 clears CocoaPods' downloaded pod cache. "
          "CocoaPods re-downloads pods as needed.",
          "pod",
          {"cache", "clean", "--all"},
          false,
          false}},
    };
    for (const auto& [kind, command] : expected) {
        auto listed = maintenance_commands_for(kind);
        ASSERT_TRUE(listed.has_value()) << models::name(kind);
        EXPECT_EQ(*listed, std::vector<MaintenanceCommand>{command}) << models::name(kind);
    }
}

TEST(MaintenanceCommandsFor, OtherStoresHaveNoneAndKindsWithoutStoreAreErrors) {
    for (StoreKind kind : {StoreKind::Cargo, StoreKind::Gradle, StoreKind::Maven, StoreKind::Nvm,
                           StoreKind::Pyenv, StoreKind::Rbenv}) {
        auto listed = maintenance_commands_for(kind);
        ASSERT_TRUE(listed.has_value()) << models::name(kind);
        EXPECT_TRUE(listed->empty()) << models::name(kind);
    }
    for (StoreKind kind :
         {StoreKind::Homebrew, StoreKind::Go, StoreKind::Composer, StoreKind::Docker}) {
        auto listed = maintenance_commands_for(kind);
        ASSERT_FALSE(listed.has_value()) << models::name(kind);
        EXPECT_EQ(listed.error(), "Unknown store kind.");
    }
}

TEST(MaintenanceCommandLine, QuotesEveryWordAndOnlyTheQuote) {
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"pip", {"cache", "purge"}, "'pip' 'cache' 'purge'"},
        {"say", {"it's"}, "'say' 'it'\\''s'"},
        {"x",
         {"", "''", "a b", "$HOME;`id`\\n\"*\""},
         "'x' '' ''\\'''\\''' 'a b' '$HOME;`id`\\n\"*\"'"},
    };
    for (const Case& c : cases) {
        MaintenanceCommand command;
        command.command = c.program;
        command.args = c.args;
        EXPECT_EQ(command_line(command), c.line);
    }
    EXPECT_EQ(command_line(table_commands(StoreKind::Pip).at(0)), "'pip' 'cache' 'purge'");
}

// A home with pnpm's standalone store, the one root the tests run commands in.
struct StoreHome {
    TempHome home;
    fs::path root = home / ".pnpm-store";
    StoreHome() { make_dir(root); }
};

TEST(MaintenanceRun, StartsTheShellWithExactlyTwoArgumentsInTheMatchedStoreFolder) {
    TempHome home;
    make_dir(home / "Library/Caches/pip");
    const fs::path root = home / ".cache/pip";
    make_dir(root);
    FakeShell shell("printf 'out\\n'; printf 'err\\n' >&2; exit 0\n");
    ScopedEnv env("SHELL", shell.path().string());

    auto result = run(StoreKind::Pip, "cache_purge", root.string());
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(shell.args(), (std::vector<std::string>{"-ilc", "'pip' 'cache' 'purge'"}));
    EXPECT_EQ(shell.cwd(), fs::canonical(root).string());
    EXPECT_EQ(shell.stdin_text(), "");
    EXPECT_EQ(result->command_id, "cache_purge");
    EXPECT_EQ(result->exit_code, 0);
    EXPECT_EQ(result->stdout_text, "out\n");
    EXPECT_EQ(result->stderr_text, "err\n");
}

TEST(MaintenanceRun, AnyEndOfTheShellIsAResult) {
    struct Case {
        std::string body;
        int exit_code;
        std::string stdout_text;
        std::string stderr_text;
    };
    const std::vector<Case> cases = {
        {"echo 'pnpm: command not found' >&2; exit 127\n", 127, "", "pnpm: command not found\n"},
        {"exit 3\n", 3, "", ""},
        {"kill -9 $$\n", -1, "", ""},
        {"printf 'a\\377b'; printf '\\300' >&2\n", 0,
         "a\xEF\xBF\xBD"
         "b",
         "\xEF\xBF\xBD"},
    };
    StoreHome store;
    for (const Case& c : cases) {
        FakeShell shell(c.body);
        ScopedEnv env("SHELL", shell.path().string());
        auto result = run(StoreKind::Pnpm, "store_prune", store.root.string());
        ASSERT_TRUE(result.has_value()) << c.body << result.error();
        EXPECT_EQ(result->exit_code, c.exit_code) << c.body;
        EXPECT_EQ(result->stdout_text, c.stdout_text) << c.body;
        EXPECT_EQ(result->stderr_text, c.stderr_text) << c.body;
    }
}

TEST(MaintenanceRun, OnlyADetectedRootOfTheKindIsAWorkingDirectory) {
    StoreHome store;
    make_dir(store.root / "v3");
    make_dir(store.home / "project");
    make_dir(store.home / ".npm");
    fs::create_directory_symlink(store.root, store.home / "link");
    const std::string root = store.root.string();

    struct Case {
        StoreKind kind;
        std::string id;
        std::string path;
    };
    const std::vector<Case> refused = {
        {StoreKind::Pnpm, "store_prune", store.home.path().string()},
        {StoreKind::Pnpm, "store_prune", (store.home / "project").string()},
        {StoreKind::Pnpm, "store_prune", root + "/v3"},
        {StoreKind::Pnpm, "store_prune", root.substr(0, root.size() - 1)},
        {StoreKind::Pnpm, "store_prune", (store.home / "link").string()},
        {StoreKind::Pnpm, "store_prune", root + "/v3/.."},
        {StoreKind::Pnpm, "store_prune", ".pnpm-store"},
        {StoreKind::Pnpm, "store_prune", (store.home / "Library/pnpm").string()},
        {StoreKind::Pnpm, "store_prune", ""},
        {StoreKind::Npm, "cache_clean", root},
        {StoreKind::Pnpm, "store_prune", (store.home / ".npm").string()},
    };
    for (const Case& c : refused) {
        FakeShell shell;
        ScopedEnv env("SHELL", shell.path().string());
        auto result = run(c.kind, c.id, c.path);
        ASSERT_FALSE(result.has_value()) << c.path;
        EXPECT_EQ(result.error(), "run maintenance command: The folder is not a detected " +
                                      std::string(models::name(c.kind)) + " store folder.");
        EXPECT_FALSE(shell.ran()) << c.path;
    }

    // Spellings of the same components match, and the shell starts in the root's own path.
    for (const std::string& path : {root + "/", root + "//", root + "/.", "/" + root}) {
        FakeShell shell;
        ScopedEnv env("SHELL", shell.path().string());
        auto result = run(StoreKind::Pnpm, "store_prune", path);
        ASSERT_TRUE(result.has_value()) << path << ": " << result.error();
        EXPECT_EQ(shell.cwd(), fs::canonical(store.root).string()) << path;
    }
}

TEST(MaintenanceRun, StartsInTheRootsOwnBytesWhenItsTextIsLossy) {
    testing::TempDir base;
    const fs::path home = base / "home\xFF";
    const fs::path root = home / ".pnpm-store";
    make_dir(root);
    ScopedEnv env_home("HOME", home.string());
    FakeShell shell;
    ScopedEnv env("SHELL", shell.path().string());

    // The interface knows the folder only by its text, U+FFFD in place of the bad byte.
    auto result = run(StoreKind::Pnpm, "store_prune", (base / "home\uFFFD/.pnpm-store").string());
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(shell.cwd(), fs::canonical(root).string());
}

TEST(MaintenanceRun, KindAndCommandAreFoundBeforeThePathIsChecked) {
    StoreHome store;
    FakeShell shell;
    ScopedEnv env("SHELL", shell.path().string());
    struct Case {
        StoreKind kind;
        std::string id;
        std::string error;
    };
    const std::vector<Case> cases = {
        {StoreKind::Docker, "store_prune", "Unknown store kind."},
        {StoreKind::Homebrew, "x", "Unknown store kind."},
        {StoreKind::Cargo, "x", "Unknown maintenance command: x"},
        {StoreKind::Gradle, "cache_clean", "Unknown maintenance command: cache_clean"},
        {StoreKind::Pnpm, "Store_prune", "Unknown maintenance command: Store_prune"},
        {StoreKind::Pnpm, "store_prune ", "Unknown maintenance command: store_prune "},
    };
    for (const Case& c : cases) {
        for (const std::string& path : {store.root.string(), std::string("/nonexistent")}) {
            auto result = run(c.kind, c.id, path);
            ASSERT_FALSE(result.has_value()) << c.id;
            EXPECT_EQ(result.error(), c.error);
        }
    }
    EXPECT_FALSE(shell.ran());
}

// SHELL when set and valid UTF-8, an empty value included; else /bin/zsh. Invalid UTF-8 is not
// used as the shell even when it names one.
TEST(MaintenanceRun, TheShellIsShellElseBinZsh) {
    const std::string invalid = "/tmp/sh\xFF";
    struct Case {
        std::optional<std::string> shell;
        std::string program;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"/opt/sh", "/opt/sh"},
        {std::nullopt, "/bin/zsh"},
        {invalid, "/bin/zsh"},
    };
    for (const Case& c : cases) {
        ScopedEnv env("SHELL", c.shell);
        EXPECT_EQ(shell_program(), c.program) << c.shell.value_or("(unset)");
    }
}

// The fallback is what `run` starts: a stand-in takes /bin/zsh's place here, so that what it was
// given can be read back.
TEST(MaintenanceRun, RunsTheFallbackWithoutAUsableShellAndReportsOneThatCannotStart) {
    StoreHome store;
    FakeShell fake;
    const std::string invalid = fake.path().string() + "\xFF";
    fs::copy_file(fake.path(), invalid);
    const std::string fallback = fake.path().string();
    const std::string missing = (store.home / "missing-shell").string();
    for (const std::optional<std::string>& shell :
         {std::optional<std::string>(), std::optional<std::string>(invalid)}) {
        FakeShell stand_in;
        ScopedEnv env("SHELL", shell);
        auto result =
            run(StoreKind::Pnpm, "store_prune", store.root.string(), stand_in.path().string());
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_TRUE(stand_in.ran());
        EXPECT_EQ(stand_in.args(), (std::vector<std::string>{"-ilc", "'pnpm' 'store' 'prune'"}));
    }
    struct Case {
        std::optional<std::string> shell;
        std::string fallback;
    };
    const std::vector<Case> cases = {
        {"", fallback},
        {missing, fallback},
        {std::nullopt, missing},
        {invalid, missing},
    };
    for (const Case& c : cases) {
        ScopedEnv env("SHELL", c.shell);
        auto result = run(StoreKind::Pnpm, "store_prune", store.root.string(), c.fallback);
        ASSERT_FALSE(result.has_value()) << c.shell.value_or("(unset)");
        EXPECT_EQ(result.error(), "run maintenance command: No such file or directory");
    }
    EXPECT_FALSE(fake.ran());
}

TEST(MaintenanceShellOutput, OnlyTheShellsOwnStartUpComplaintIsLeftOut) {
    const std::string bash_pgrp =
        "bash: cannot set terminal process group (-1): Inappropriate ioctl for device\n";
    const std::string bash_jobs = "bash: no job control in this shell\n";
    const std::string dash = "/bin/dash: 0: can't access tty; job control turned off\n";
    const std::string tool = "ERR_PNPM_NO_STORE  no store here\n";
    struct Case {
        std::string given;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {bash_pgrp + bash_jobs + tool, tool},
        {"/usr/local/bin/bash5: cannot set terminal process group (4242): Bad file\n" + bash_jobs,
         ""},
        {bash_jobs, ""},
        {dash + tool, tool},
        {tool, tool},
        {"", ""},
        // Anywhere but first, it is the command's own text.
        {tool + bash_pgrp + bash_jobs, tool + bash_pgrp + bash_jobs},
        {bash_pgrp + bash_jobs + bash_jobs, bash_jobs},
        // Like it, but not it.
        {"bash: line 1: pnpm: command not found\n", "bash: line 1: pnpm: command not found\n"},
        {": no job control in this shell\n", ": no job control in this shell\n"},
        {"bash: cannot set terminal process group (x): y\n",
         "bash: cannot set terminal process group (x): y\n"},
        {"bash: cannot set terminal process group (1): \n",
         "bash: cannot set terminal process group (1): \n"},
        {"dash: can't access tty; job control turned off\n",
         "dash: can't access tty; job control turned off\n"},
        {"bash: no job control in this shell", "bash: no job control in this shell"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(without_shell_start_up_complaint(c.given), c.shown) << c.given;
}

// The real shells, started as the Part starts them: none complains on the page about the
// terminal it does not have, none reaches this process's session (so none could take a terminal
// over), and the tool's own standard error comes through whole. The home's start-up files put
// the stand-in tool first on PATH, which the system's own start-up files reset.
TEST(MaintenanceShellOutput, RealLoginShellsShowOnlyTheToolsOwnErrors) {
    StoreHome store;
    const fs::path bin = store.home / "bin";
    testing::write_text(bin / "pnpm",
                        "#!/bin/sh\n"
                        "echo \"args=$*\"\n"
                        "echo \"sid=$(cut -d' ' -f6 /proc/$$/stat)\"\n"
                        "echo 'WARN  nothing to prune' >&2\n"
                        "exit 0\n");
    fs::permissions(bin / "pnpm", fs::perms::owner_all);
    for (const char* profile : {".bash_profile", ".zprofile", ".profile"})
        testing::write_text(store.home / profile, "PATH='" + bin.string() + "':$PATH\n");
    for (const std::string shell : {"/bin/bash", "/bin/zsh", "/bin/dash"}) {
        SCOPED_TRACE(shell);
        ASSERT_TRUE(fs::exists(shell)) << "scripts/packages.txt installs it";
        ScopedEnv env("SHELL", shell);
        auto result = run(StoreKind::Pnpm, "store_prune", store.root.string());
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(result->exit_code, 0);
        EXPECT_EQ(result->stderr_text, "WARN  nothing to prune\n");
        EXPECT_NE(result->stdout_text.find("args=store prune\n"), std::string::npos)
            << result->stdout_text;
        const std::size_t sid = result->stdout_text.find("sid=");
        ASSERT_NE(sid, std::string::npos) << result->stdout_text;
        EXPECT_NE(std::stol(result->stdout_text.substr(sid + 4)), static_cast<long>(::getsid(0)));
    }
}

// A command runs once at a time in one folder: asked for again there while it runs (the path
// written another way too), it is refused and starts nothing; elsewhere, or once it has ended, it
// runs.
TEST(MaintenanceRun, TheSameCommandRunsOnceAtATimeInAFolder) {
    StoreHome store;
    const fs::path other = store.home / ".cache/pnpm";
    make_dir(other);
    const fs::path ready = store.home / "ready";
    const fs::path go = store.home / "go";
    ASSERT_EQ(::mkfifo(ready.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
    // The run in the first store says so and waits to be let go; every run counts itself.
    FakeShell shell(
        "echo x >> \"$record/../starts\"\n"
        "case \"$(pwd -P)\" in */.pnpm-store) echo ready > '" +
        ready.string() + "'; read x < '" + go.string() + "';; esac\nexit 0\n");
    ScopedEnv env("SHELL", shell.path().string());
    const auto starts = [&] {
        const std::string text = testing::read_text(shell.path().parent_path() / "starts");
        return std::count(text.begin(), text.end(), '\n');
    };
    // Lets the first run go even when an assertion fails first.
    struct Release {
        fs::path go;
        int fd = ::open(go.c_str(), O_RDWR | O_CLOEXEC);
        ~Release() { let_go(); }
        void let_go() {
            if (fd < 0) return;
            EXPECT_EQ(::write(fd, "go\n", 3), 3);
            ::close(fd);
            fd = -1;
        }
    } release{go};
    ASSERT_GE(release.fd, 0);

    auto first = std::async(std::launch::async, [&] {
        return run(StoreKind::Pnpm, "store_prune", store.root.string());
    });
    std::string line;
    std::getline(std::ifstream(ready), line);
    ASSERT_EQ(line, "ready");

    for (const fs::path& again : {store.root, store.root / "", store.home / "./.pnpm-store"}) {
        auto refused = run(StoreKind::Pnpm, "store_prune", again.string());
        ASSERT_FALSE(refused.has_value()) << again;
        EXPECT_EQ(refused.error(),
                  "run maintenance command: Prune unused packages is already "
                  "running in " +
                      store.root.string() + ".");
    }
    EXPECT_EQ(starts(), 1);
    auto elsewhere = run(StoreKind::Pnpm, "store_prune", other.string());
    ASSERT_TRUE(elsewhere.has_value()) << elsewhere.error();
    EXPECT_EQ(elsewhere->exit_code, 0);

    release.let_go();
    auto ended = first.get();
    ASSERT_TRUE(ended.has_value()) << ended.error();
    EXPECT_EQ(ended->exit_code, 0);
    EXPECT_EQ(starts(), 2);
    // Once it has ended it runs again (and does not wait, as nothing opens the gate now).
    FakeShell after("exit 0\n");
    ScopedEnv after_env("SHELL", after.path().string());
    auto again = run(StoreKind::Pnpm, "store_prune", store.root.string());
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_TRUE(after.ran());
}

// The duration is the command's own, measured on the monotonic clock.
TEST(MaintenanceRun, TheDurationCoversTheWholeRun) {
    StoreHome store;
    FakeShell shell("sleep 1\nexit 0\n");
    ScopedEnv env("SHELL", shell.path().string());
    auto result = run(StoreKind::Pnpm, "store_prune", store.root.string());
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_GE(result->duration_ms, 1000u);
    EXPECT_EQ(result->exit_code, 0);
}

}  // namespace
}  // namespace brindle::dev_stores::maintenance
