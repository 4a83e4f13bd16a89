#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "platform/file_buffer.hpp"
#include "platform/files.hpp"
#include "support/child.hpp"
#include "support/temp_home.hpp"

namespace brindle::platform {
namespace {

TEST(ReadFile, GivesTheWholeContentOrTheSystemsText) {
    testing::TempDir dir;
    std::string big(200000, 'x');
    big[123456] = '\0';
    testing::write_text(dir / "big", big);
    testing::make_dir(dir / "folder");

    auto content = read_file(dir / "big");
    ASSERT_TRUE(content) << content.error();
    EXPECT_EQ(*content, big);
    EXPECT_EQ(read_file(dir / "missing").error(), "No such file or directory");
    EXPECT_EQ(read_file(dir / "folder").error(), "Is a directory");
}

// Sizes on either side of the reader's piece and of the heap/mapping boundary of the padded
// reader: each gives its bytes exactly, the padded one followed by zeros.
TEST(ReadFile, EverySizeReadsExactly) {
    testing::TempDir dir;
    constexpr std::size_t kPadding = 64;
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65536},
                             std::size_t{65537}, kMiB - kPadding - 1, kMiB - kPadding, 3 * kMiB}) {
        SCOPED_TRACE(size);
        std::string text(size, '\0');
        for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 23);
        testing::write_text(dir / "file", text);
        auto whole = read_file(dir / "file");
        ASSERT_TRUE(whole) << whole.error();
        EXPECT_EQ(*whole, text);
        auto padded = read_file_padded(dir / "file", kPadding, 1u << 30);
        ASSERT_TRUE(padded) << padded.error();
        EXPECT_EQ(padded->text(), text);
        ASSERT_GE(padded->capacity(), size + kPadding);
        const std::string_view after(padded->text().data() + size, padded->capacity() - size);
        EXPECT_EQ(after.find_first_not_of('\0'), std::string_view::npos);
    }
}

// Only regular files are read, links followed: a FIFO would block the reader until a writer
// came, a device such as /dev/zero would be read until memory ran out; a socket cannot even be
// opened.
TEST(ReadFile, ReadsRegularFilesOnlyAndNeverBlocksOnAFifo) {
    testing::TempDir dir;
    testing::write_text(dir / "plain", "{}");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (dir / "socket").native();
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(listener);
    std::filesystem::create_symlink(dir / "plain", dir / "to-plain");
    std::filesystem::create_symlink(dir / "fifo", dir / "to-fifo");
    std::filesystem::create_symlink("/dev/zero", dir / "to-zero");
    testing::make_dir(dir / "folder");
    std::filesystem::create_directory_symlink(dir / "folder", dir / "to-folder");

    EXPECT_EQ(read_file(dir / "to-plain").value_or("failed"), "{}");
    struct Case {
        std::filesystem::path path;
        std::string error;
    };
    const Case cases[] = {
        {dir / "fifo", "Not a regular file"},  {dir / "to-fifo", "Not a regular file"},
        {"/dev/zero", "Not a regular file"},   {dir / "to-zero", "Not a regular file"},
        {dir / "to-folder", "Is a directory"}, {dir / "socket", "No such device or address"},
    };
    // The reader of a file that anything may stand in for takes the same entries for none.
    EXPECT_EQ(read_regular_file(dir / "to-plain").value(), "{}");
    EXPECT_EQ(read_regular_file(dir / "missing").error(), "No such file or directory");
    for (const Case& c : cases) {
        auto reading = std::async(std::launch::async, [&] {
            return std::pair(read_file(c.path), read_regular_file(c.path));
        });
        if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Let a reader blocked on the FIFO go before failing.
            for (int i = 0; i < 2; ++i) {
                const int writer = ::open((dir / "fifo").c_str(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0) ::close(writer);
            }
            ADD_FAILURE() << c.path << " blocked";
            continue;
        }
        auto [content, regular] = reading.get();
        ASSERT_FALSE(content.has_value()) << c.path;
        EXPECT_EQ(content.error(), c.error) << c.path;
        ASSERT_TRUE(regular) << c.path << ": " << regular.error();
        EXPECT_EQ(*regular, std::nullopt) << c.path;
    }
}

// The application's folders are made on the way and never entered through a link: only the
// base is reached as the system resolves it.
TEST(MakeFolderBelow, MakesWhatIsMissingAndNeverFollowsALink) {
    testing::TempDir dir;
    testing::TempDir outside;
    std::filesystem::create_directory_symlink(dir.path(), dir / "home-link");
    auto made = make_folder_below(dir / "home-link" / "new-home", ".data/dev-stores");
    ASSERT_TRUE(made) << made.error();
    EXPECT_TRUE(std::filesystem::is_directory(dir / "new-home/.data/dev-stores"));
    struct stat opened {};
    struct stat there {};
    ASSERT_EQ(::fstat(made->get(), &opened), 0);
    ASSERT_EQ(::stat((dir / "new-home/.data/dev-stores").c_str(), &there), 0);
    EXPECT_EQ(opened.st_ino, there.st_ino);

    std::filesystem::create_directory_symlink(outside.path(), dir / "linked");
    std::filesystem::create_symlink(outside / "missing", dir / "dangling");
    testing::write_text(dir / "file", "");
    struct Case {
        const char* relative;
        const char* error;
    };
    for (const Case& c :
         {Case{"linked", "Too many levels of symbolic links"},
          Case{"linked/inner", "Too many levels of symbolic links"},
          Case{"dangling/inner", "Too many levels of symbolic links"},
          Case{"file/inner", "Not a directory"}, Case{"a/../b", "Invalid argument"}}) {
        auto refused = make_folder_below(dir.path(), c.relative);
        ASSERT_FALSE(refused) << c.relative;
        EXPECT_EQ(refused.error(), c.error) << c.relative;
    }
    EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));
}

TEST(ReadFile, NeverWaitsOnAPipeOrReadsADevice) {
    testing::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(read_file(dir / "pipe").error(), "Not a regular file");
    EXPECT_EQ(read_file("/dev/zero").error(), "Not a regular file");
}

TEST(AppendFile, AddsToTheEndAndCreatesTheFile) {
    testing::TempDir dir;
    ASSERT_TRUE(append_file(dir / "log", "one\n"));
    ASSERT_TRUE(append_file(dir / "log", "two\n"));
    EXPECT_EQ(testing::read_text(dir / "log"), "one\ntwo\n");
    testing::make_dir(dir / "folder");
    auto failed = append_file(dir / "folder", "x");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().step, WriteFailure::Step::Open);
    EXPECT_EQ(failed.error().cause, "Is a directory");
}

// A record is a line of its own even after a crash cut the last one short.
TEST(AppendFile, ALineNeverGluesOntoACutOne) {
    testing::TempDir dir;
    struct Case {
        const char* before;  // none: no file
        const char* after;
    };
    for (const Case& c :
         {Case{nullptr, "new\n"}, Case{"", "new\n"}, Case{"old\n", "old\nnew\n"},
          Case{R"({"bytes_freed":1,"mode":"tr)", "{\"bytes_freed\":1,\"mode\":\"tr\nnew\n"},
          Case{"\n", "\nnew\n"}}) {
        const std::filesystem::path log = dir / "log";
        std::filesystem::remove(log);
        if (c.before != nullptr) testing::write_text(log, c.before);
        ASSERT_TRUE(append_line(log, "new\n"));
        EXPECT_EQ(testing::read_text(log), c.after) << (c.before ? c.before : "no file");
    }
}

TEST(AppendFile, AFailedWriteLeavesNoPartOfTheBytes) {
    testing::TempDir dir;
    testing::write_text(dir / "log", "kept\n");
    const int status = testing::run_with_file_size_limit(8, [&] {
        auto appended = append_file(dir / "log", "a line longer than the room left\n");
        if (appended || appended.error().step != WriteFailure::Step::Write ||
            appended.error().cause != "File too large")
            return 1;
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testing::read_text(dir / "log"), "kept\n");
}

}  // namespace
}  // namespace brindle::platform
