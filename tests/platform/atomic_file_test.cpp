#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/process.hpp"
#include "support/child.hpp"
#include "support/temp_home.hpp"

namespace brindle::platform {
namespace {

namespace fs = std::filesystem;

std::size_t entries_in(const fs::path& dir) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(AtomicFile, NewFileGetsUmaskedModeAndExistingKeepsItsMode) {
    testing::TempDir dir;
    const mode_t old_mask = ::umask(022);
    ASSERT_TRUE(write_file_atomic(dir / "new.json", "{}"));
    ::umask(old_mask);
    EXPECT_EQ(testing::read_text(dir / "new.json"), "{}");
    EXPECT_EQ(fs::status(dir / "new.json").permissions(), static_cast<fs::perms>(0644));

    fs::permissions(dir / "new.json", static_cast<fs::perms>(0600));
    ASSERT_TRUE(write_file_atomic(dir / "new.json", "[1]"));
    EXPECT_EQ(testing::read_text(dir / "new.json"), "[1]");
    EXPECT_EQ(fs::status(dir / "new.json").permissions(), static_cast<fs::perms>(0600));
    EXPECT_EQ(entries_in(dir.path()), 1u) << "no temporary file stays behind";
}

// An executable's replacement: private while written, read back for a check, then given its mode.
TEST(AtomicFile, AReplacementCanHaveItsOwnModesAndBeReadBackBeforeCommitting) {
    testing::TempDir dir;
    testing::write_text(dir / "app", "old");
    fs::permissions(dir / "app", static_cast<fs::perms>(0755));
    auto file = AtomicFile::create(dir / "app", {.mode = 0600, .hold_only_to_commit = true});
    ASSERT_TRUE(file);
    const std::string big(3 * 1024 * 1024 + 5, 'b');
    ASSERT_TRUE(file->write("a"));
    ASSERT_TRUE(file->write(big));
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        if (entry.path().filename() != "app") {
            EXPECT_EQ(entry.status().permissions(), static_cast<fs::perms>(0600));
        }
    }
    std::string back;
    std::size_t pieces = 0;
    ASSERT_TRUE(file->read_back([&](std::string_view piece) {
        back += piece;
        ++pieces;
    }));
    EXPECT_EQ(back, "a" + big);
    EXPECT_EQ(pieces, 4u);
    EXPECT_EQ(testing::read_text(dir / "app"), "old");
    ASSERT_TRUE(file->commit(0755));
    EXPECT_EQ(fs::status(dir / "app").permissions(), static_cast<fs::perms>(0755));
    EXPECT_EQ(testing::read_text(dir / "app"), "a" + big);
    EXPECT_EQ(entries_in(dir.path()), 1u);
}

// An executable's replacement that is run before it is put in place: once its writing has ended
// another process can run it, no clean-up takes it meanwhile, and the commit gives it the owner,
// group and mode the target has then.
TEST(AtomicFile, AReplacementCanBeRunOnceItsWritingEndsAndTakesTheTargetsOwnerAndMode) {
    testing::TempDir dir;
    const fs::path app = dir / "app";
    testing::write_text(app, "#!/bin/sh\necho old\n");
    if (testing::running_as_root()) {
        ASSERT_EQ(::chown(app.c_str(), testing::kNobodyUid, testing::kNobodyGid), 0);
    }
    struct stat before {};
    ASSERT_EQ(::chmod(app.c_str(), 0750), 0);
    ASSERT_EQ(::stat(app.c_str(), &before), 0);

    auto file =
        AtomicFile::create(app, {.mode = 0600, .hold_only_to_commit = true, .as_target = true});
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("#!/bin/sh\necho \"new $1\"\n"));
    EXPECT_EQ(file->read_at(10, 9).value_or("failed"), "echo \"new");
    EXPECT_EQ(file->read_at(20, 100).value_or("failed"), "$1\"\n");
    ASSERT_TRUE(file->end_writing(0700));
    const auto ran = run_process({.program = file->temporary_path().string(), .args = {"run"}});
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(ran->stdout_bytes, "new run\n");
    AtomicFile::remove_abandoned(app);
    EXPECT_EQ(entries_in(dir.path()), 2u) << "a write whose writing ended keeps its file";
    EXPECT_EQ(testing::read_text(app), "#!/bin/sh\necho old\n");

    ASSERT_TRUE(file->commit(0755));
    struct stat after {};
    ASSERT_EQ(::stat(app.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0750u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(testing::read_text(app), "#!/bin/sh\necho \"new $1\"\n");
    EXPECT_EQ(entries_in(dir.path()), 1u);
}

// Whatever holds the target's name is replaced by the new file and never written through: a
// link's target stays as it was (and is never made), its mode is not taken over, and a pipe is
// neither opened nor waited on.
TEST(AtomicFile, ReplacesWhateverHoldsTheNameNeverWritingThroughIt) {
    testing::TempDir dir;
    testing::write_text(dir / "real/data.json", "old");
    fs::permissions(dir / "real/data.json", static_cast<fs::perms>(04755));
    testing::make_dir(dir / "real/folder");
    fs::create_symlink("real/data.json", dir / "link.json");
    fs::create_symlink(dir / "real/missing.json", dir / "dangling.json");
    fs::create_symlink("real/folder", dir / "to-folder.json");
    fs::create_symlink("loop.json", dir / "loop.json");
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
    const mode_t old_mask = ::umask(022);
    for (const char* name :
         {"link.json", "dangling.json", "to-folder.json", "loop.json", "pipe.json"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(write_file_atomic(dir / name, name));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / name)));
        EXPECT_EQ(testing::read_text(dir / name), name);
        EXPECT_EQ(fs::status(dir / name).permissions(), static_cast<fs::perms>(0644));
    }
    ::umask(old_mask);
    EXPECT_EQ(testing::read_text(dir / "real/data.json"), "old");
    EXPECT_EQ(fs::status(dir / "real/data.json").permissions(), static_cast<fs::perms>(04755));
    EXPECT_FALSE(fs::exists(dir / "real/missing.json"));
    EXPECT_TRUE(fs::is_empty(dir / "real/folder"));
}

// A write into an open folder lands there, even when a link takes the folder's place before the
// new file is put in place.
TEST(AtomicFile, AWriteIntoAnOpenFolderStaysThereWhenTheFolderIsSwapped) {
    testing::TempDir dir;
    testing::make_dir(dir / "data");
    testing::make_dir(dir / "elsewhere");
    auto folder = open_directory(dir / "data");
    ASSERT_TRUE(folder);
    auto file = AtomicFile::create(*folder, "config.json");
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("{}"));
    fs::rename(dir / "data", dir / "moved");
    fs::create_directory_symlink(dir / "elsewhere", dir / "data");
    ASSERT_TRUE(file->commit());
    EXPECT_EQ(testing::read_text(dir / "moved/config.json"), "{}");
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));

    // Nor a name the system would read otherwise: cut at a NUL, or a path.
    const std::string cut("a\0b", 3);
    for (const std::string& name :
         {std::string(), std::string("."), std::string(".."), std::string("a/b"), cut}) {
        auto refused = write_file_atomic(*folder, name, "x");
        ASSERT_FALSE(refused) << name;
        EXPECT_EQ(refused.error().cause, "Invalid argument");
    }
    auto by_path = write_file_atomic(dir / "moved" / cut, "x");
    ASSERT_FALSE(by_path);
    EXPECT_EQ(by_path.error().cause, "Invalid argument");
    EXPECT_EQ(entries_in(dir / "moved"), 1u);
}

TEST(AtomicFile, FailedWriteLeavesOldFile) {
    testing::TempDir dir;
    testing::write_text(dir / "index.json", "old bytes");
    // A file size limit makes the second write fail, as a full disk would.
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto result = write_file_atomic(dir / "index.json", "much longer new bytes");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().step, WriteFailure::Step::Write);
    EXPECT_EQ(result.error().cause, "File too large");
    EXPECT_EQ(testing::read_text(dir / "index.json"), "old bytes");
    EXPECT_EQ(entries_in(dir.path()), 1u);

    auto missing_dir = write_file_atomic(dir / "nowhere/index.json", "x");
    ASSERT_FALSE(missing_dir);
    EXPECT_EQ(missing_dir.error().step, WriteFailure::Step::Open);
    EXPECT_EQ(missing_dir.error().cause, "No such file or directory");

    // A rename over a folder fails after the bytes were written.
    testing::make_dir(dir / "folder.json");
    auto over_folder = write_file_atomic(dir / "folder.json", "x");
    ASSERT_FALSE(over_folder);
    EXPECT_EQ(over_folder.error().step, WriteFailure::Step::Write);
    EXPECT_TRUE(fs::is_directory(dir / "folder.json"));
    EXPECT_EQ(entries_in(dir.path()), 2u);
}

TEST(AtomicFile, ConcurrentWritersBothSucceedAndOneWins) {
    testing::TempDir dir;
    const std::string a(100000, 'a');
    const std::string b(100000, 'b');
    for (int round = 0; round < 20; ++round) {
        bool ok_a = false, ok_b = false;
        std::thread first([&] { ok_a = write_file_atomic(dir / "same.json", a).has_value(); });
        std::thread second([&] { ok_b = write_file_atomic(dir / "same.json", b).has_value(); });
        first.join();
        second.join();
        EXPECT_TRUE(ok_a);
        EXPECT_TRUE(ok_b);
        const std::string text = testing::read_text(dir / "same.json");
        EXPECT_TRUE(text == a || text == b);
    }
    EXPECT_EQ(entries_in(dir.path()), 1u);
}

// A process killed mid-write never removes its temporary file; the next write of the same target
// does, once no write holds the file's lock, whatever process has the PID its name gives by then.
// A write in progress, here or in another process, holds its file and keeps it.
TEST(AtomicFile, ASaveRemovesTheTargetsTemporaryFilesThatNoWriteHolds) {
    testing::TempDir dir;
    const pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    const std::string d = std::to_string(dead);
    const std::string held = ".data.json." + d + ".2.5.tmp";
    testing::write_text(dir / held, "torn");

    // Another process's write in progress: its file open with the lock a write takes.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = ::open((dir / held).c_str(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        const char done = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 'y' : 'n';
        (void)::write(ready[1], &done, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(done, 'y');

    // This process's own write in progress.
    auto own = AtomicFile::create(dir / "data.json");
    ASSERT_TRUE(own);
    ASSERT_TRUE(own->write("{\"own\":1}"));

    const std::string w = std::to_string(writer);
    const std::string me = std::to_string(::getpid());
    const std::vector<std::string> removed = {
        ".data.json." + d + ".0.12345.tmp",  // its process is gone
        ".data.json." + d + ".17.9.tmp",     //
        ".data.json." + w + ".3.777.tmp",    // its PID runs, but no write holds it
        ".data.json." + me + ".4.1.tmp",     // this process's PID, no write of its own
    };
    const std::vector<std::string> kept = {
        held,
        ".other.json." + d + ".0.1.tmp",         // another target
        ".data.json." + d + ".0.x.tmp",          // not one of our names
        ".data.json." + d + ".0.1.tmp.partial",  //
        ".data.json.json." + d + ".0.1.tmp",     // a target named "data.json.json"
        "data.json." + d + ".0.1.tmp",           //
    };
    for (const auto& name : removed) testing::write_text(dir / name, "torn");
    for (const auto& name : kept) testing::write_text(dir / name, "torn");
    fs::create_directory(dir / (".data.json." + d + ".1.1.tmp"));  // not a file: left alone

    ASSERT_TRUE(write_file_atomic(dir / "data.json", "{}"));
    for (const auto& name : removed) EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_TRUE(fs::is_directory(dir / (".data.json." + d + ".1.1.tmp")));
    EXPECT_EQ(testing::read_text(dir / "data.json"), "{}");
    ASSERT_TRUE(own->commit());
    EXPECT_EQ(testing::read_text(dir / "data.json"), "{\"own\":1}");

    // Killed, the writer holds nothing: its file goes with the next clean-up.
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    AtomicFile::remove_abandoned(dir / "data.json");
    EXPECT_FALSE(fs::exists(dir / held));
    EXPECT_TRUE(fs::exists(dir / (".other.json." + d + ".0.1.tmp")));
}

TEST(AtomicFile, AbandonedWriteRemovesTemporaryFile) {
    testing::TempDir dir;
    testing::write_text(dir / "keep.json", "kept");
    {
        auto file = AtomicFile::create(dir / "keep.json");
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->write("partial"));
        EXPECT_EQ(entries_in(dir.path()), 2u);
    }
    EXPECT_EQ(entries_in(dir.path()), 1u);
    EXPECT_EQ(testing::read_text(dir / "keep.json"), "kept");
}

}  // namespace
}  // namespace brindle::platform
