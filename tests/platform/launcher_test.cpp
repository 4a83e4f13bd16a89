/*
 * Tests for reveal_in_file_manager and open_address. A fake FileManager1 service on a private
 * session bus records the URIs of each ShowItems call, and FakeTools stands in for kOpenerProgram,
 * recording its arguments or exiting as scripted. The reveal tests cover URI encoding, the
 * fallback to the opener when the file manager has no owner, no bus or no answer, and how the
 * opener's ending is reported. Other tests check that relative paths, NULs and options are refused
 * before anything runs.
 */
#include "platform/launcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "support/fake_dbus.hpp"
#include "support/fake_tools.hpp"
#include "support/temp_home.hpp"

namespace brindle::platform {
namespace {

using testing::FakeDbusService;
using testing::FakeTools;
using testing::PrivateBus;
using testing::ScopedEnv;
using testing::TempDir;

// ShowItems takes a string array of URIs and a startup id and returns nothing, which matches the
// "(as&s)" unpacking and the "()" reply below.
constexpr const char* kFileManagerXml =
    "<interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'>"
    "<arg type='as' name='URIs' direction='in'/><arg type='s' name='StartupId' direction='in'/>"
    "</method></interface>";

// A file manager on a private session bus, recording the URIs of every ShowItems call.
class FileManager {
  public:
    // Members are built in declaration order: bus, then the environment override, mutex and call
    // list, and the service last. The callback's mutex and vector therefore exist before it can
    // run, and are destroyed only after the service is.
    FileManager()
        : service_(bus_.address(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                   kFileManagerXml,
                   FakeDbusService::MethodCall(
                       [this](const std::string& method, GVariant* parameters) -> GVariant* {
                           if (method != "ShowItems") return nullptr;
                           GVariantIter* uris = nullptr;
                           const gchar* startup = nullptr;
                           // "&s" borrows the startup id from parameters, and "as" hands back an
                           // iterator that must be freed after use.
                           g_variant_get(parameters, "(as&s)", &uris, &startup);
                           std::vector<std::string> call;
                           // Each "&s" string is borrowed from the variant, so it is copied into
                           // the vector before the iterator is freed.
                           for (const gchar* uri = nullptr; g_variant_iter_next(uris, "&s", &uri);)
                               call.emplace_back(uri);
                           g_variant_iter_free(uris);
                           std::lock_guard lock(mutex_);
                           calls_.push_back(std::move(call));
                           return g_variant_new("()");
                       })) {}

    // An empty address means the private bus failed to start.
    bool ready() const { return !bus_.address().empty() && service_.ready(); }
    std::vector<std::vector<std::string>> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    PrivateBus bus_;
    // Points every session-bus lookup in this process at the private bus for as long as the
    // FileManager lives.
    ScopedEnv session_{"DBUS_SESSION_BUS_ADDRESS", bus_.address()};
    mutable std::mutex mutex_;
    std::vector<std::vector<std::string>> calls_;
    FakeDbusService service_;
};

// Encoding goes byte by byte in uppercase hex: a space becomes %20, % becomes %25, a newline %0A,
// the raw bytes 0xFF 0xFE become %FF%FE, the UTF-8 é becomes %C3%A9, and # and ? are escaped too.
// "-x" stays as is behind the absolute prefix.
TEST(RevealInFileManager, HandsTheFileManagerTheItemsOwnPercentEncodedUri) {
    FileManager manager;
    ASSERT_TRUE(manager.ready());
    FakeTools tools;
    // The opener is registered only so the test can show it was never run when the file manager
    // answers.
    tools.add(std::string(kOpenerProgram));
    const TempDir dir;
    const std::string base = "file://" + dir.path().string();
    struct Case {
        std::string name;
        std::string uri;
    };
    // The items need not exist: nothing is looked up before the file manager is asked.
    const std::vector<Case> cases = {
        {"plain.txt", base + "/plain.txt"},
        {"a b%c\nd\xff\xfe", base + "/a%20b%25c%0Ad%FF%FE"},
        {"-x", base + "/-x"},
        {"caf\xc3\xa9 #?", base + "/caf%C3%A9%20%23%3F"},
    };
    for (const Case& c : cases) {
        auto outcome = reveal_in_file_manager((dir / c.name).string());
        ASSERT_TRUE(outcome.has_value()) << outcome.error();
        EXPECT_EQ(*outcome, 0);
    }
    const auto calls = manager.calls();
    // One call per reveal, in order, and each call carries exactly one URI.
    ASSERT_EQ(calls.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(calls[i], std::vector<std::string>{cases[i].uri}) << i;
    EXPECT_FALSE(tools.ran(std::string(kOpenerProgram)));
}

// Without a file manager the parent folder is opened: never the item, which could be a program.
TEST(RevealInFileManager, WithoutAFileManagerOpensTheParentFolderAndWaitsForIt) {
    const TempDir dir;
    const std::string item = (dir / "-x").string();
    PrivateBus empty_bus;
    ASSERT_FALSE(empty_bus.address().empty());
    struct Case {
        const char* what;
        std::optional<std::string> bus;
        std::string path;
        std::string uri;
    };
    const std::vector<Case> cases = {
        {"no owner", empty_bus.address(), item, "file://" + dir.path().string()},
        {"no owner, trailing slash", empty_bus.address(), (dir / "sub//").string(),
         "file://" + dir.path().string()},
        {"no bus", std::nullopt, item, "file://" + dir.path().string()},
        {"the root", empty_bus.address(), "/", "file:///"},
    };
    for (const Case& c : cases) {
        ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", c.bus);
        // Both variables are set for each case, so nothing inherited from the test's environment
        // leads to a real session bus.
        ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
        FakeTools tools;
        tools.add(std::string(kOpenerProgram));
        auto outcome = reveal_in_file_manager(c.path);
        ASSERT_TRUE(outcome.has_value()) << c.what << ": " << outcome.error();
        EXPECT_EQ(*outcome, 0) << c.what;
        // The opener gets exactly two arguments: "open" and the folder URI.
        EXPECT_EQ(tools.args(std::string(kOpenerProgram)),
                  (std::vector<std::string>{"open", c.uri}))
            << c.what;
    }
}

// A file manager that owns the name but never answers holds the reveal for the time-out alone.
TEST(RevealInFileManager, AFileManagerThatNeverAnswersGivesWayToTheOpener) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty());
    ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus.address());
    std::atomic<int> calls = 0;
    FakeDbusService silent(bus.address(), "org.freedesktop.FileManager1",
                           "/org/freedesktop/FileManager1", kFileManagerXml,
                           FakeDbusService::MethodReply([&](const std::string&) -> GVariant* {
                               // A null reply leaves the call unanswered. The counter shows
                               // ShowItems was tried exactly once before the fallback.
                               ++calls;
                               return nullptr;
                           }));
    ASSERT_TRUE(silent.ready());
    FakeTools tools;
    tools.add(std::string(kOpenerProgram));
    const TempDir dir;
    auto outcome = reveal_in_file_manager((dir / "item").string());
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_EQ(*outcome, 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(tools.args(std::string(kOpenerProgram)),
              (std::vector<std::string>{"open", "file://" + dir.path().string()}));
}

// The opener's exit status passes through unchanged, and death by SIGKILL reads as -1.
TEST(RevealInFileManager, ReportsHowTheOpenerEnded) {
    ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    const std::string program(kOpenerProgram);
    struct Case {
        const char* body;
        int exit_code;
    };
    for (const Case& c : {Case{"exit 1\n", 1}, Case{"exit 4\n", 4}, Case{"kill -KILL $$\n", -1}}) {
        FakeTools tools;
        tools.add(program, c.body);
        auto outcome = reveal_in_file_manager("/no/such/item");
        ASSERT_TRUE(outcome.has_value()) << c.body << outcome.error();
        EXPECT_EQ(*outcome, c.exit_code) << c.body;
    }
    const TempDir no_tools;
    // The search path now holds only an empty directory, so the opener cannot be found and the
    // error is ENOENT's text.
    ScopedEnv path("PATH", no_tools.path().string());
    auto missing = reveal_in_file_manager("/no/such/item");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "No such file or directory");
}

TEST(RevealInFileManager, RefusesARelativePathOrANulWithoutRunningAnything) {
    FileManager manager;
    ASSERT_TRUE(manager.ready());
    FakeTools tools;
    tools.add(std::string(kOpenerProgram));
    // The empty string, "~/x" and "-R" all fail the absolute-path check, so an option-like path
    // never reaches any program.
    for (const std::string path : {"x", "", "./x", "~/x", "-R"}) {
        auto outcome = reveal_in_file_manager(path);
        ASSERT_FALSE(outcome.has_value()) << path;
        EXPECT_EQ(outcome.error(), "not an absolute path") << path;
    }
    // The explicit length keeps the embedded NUL, which is refused with EINVAL's text.
    auto nul = reveal_in_file_manager(std::string("/tmp/a\0b", 8));
    ASSERT_FALSE(nul.has_value());
    EXPECT_EQ(nul.error(), "Invalid argument");
    EXPECT_TRUE(manager.calls().empty());
    EXPECT_FALSE(tools.ran(std::string(kOpenerProgram)));
}

TEST(OpenAddress, RunsTheOpenerOnTheAddressAloneAndRefusesAnOption) {
    FakeTools tools;
    const std::string program(kOpenerProgram);
    tools.add(program, 3);
    const std::string address = "x-scheme:pane?Anchor with blank";
    // The address, blanks included, is one argument, and the opener's status 3 is the outcome.
    auto outcome = open_address(address);
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_EQ(*outcome, 3);
    EXPECT_EQ(tools.args(program), (std::vector<std::string>{"open", address}));

    // A new FakeTools, so ran() reflects only the refused "--help" call.
    FakeTools fresh;
    fresh.add(program);
    auto option = open_address("--help");
    ASSERT_FALSE(option.has_value());
    EXPECT_EQ(option.error(), "Invalid argument");
    EXPECT_FALSE(fresh.ran(program));
}

}  // namespace
}  // namespace brindle::platform
