/*
 * Tests idle-time detection: parsing ioreg's text, running a script named ioreg found on PATH,
 * querying Mutter and ScreenSaver services on a private session bus, and reading logind's idle
 * properties on a private system bus. It also checks that mute or silent endpoints time out. When
 * no source answers, idle_seconds gives 0.
 */
#include "power/idle.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/dbus_idle.hpp"
#include "support/fake_dbus.hpp"
#include "support/temp_home.hpp"

namespace brindle::power {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeDbusService;
using testing::PrivateBus;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_text;

TEST(ParseIoregIdle, FirstQualifyingLineInWholeSeconds) {
    struct Case {
        std::string output;
        std::uint64_t seconds;
    };
    // Values are cut to whole seconds by dividing by 10^9, so 999999999 gives 0. A line is skipped
    // when its value is negative, too large, not a number or has no '='; one '+' and text after a
    // second '=' are tolerated.
    const std::vector<Case> cases = {
        {"    |   \"HIDIdleTime\" = 2500000000\n", 2},
        {"\"HIDIdleTime\" = +2500000000", 2},
        {"\"HIDIdleTime\" = -5\n\"HIDIdleTime\" = 4000000000\n", 4},
        {"\"HIDIdleTime\" = 3000000000 = junk\n", 3},
        {"\"HIDIdleTime\" = 123456789012345678901\n\"HIDIdleTime\" = 5000000000\n", 5},
        {"\"HIDIdleTime\" = 6000000000\r\n", 6},
        {"\"HIDIdleTime\" 7000000000\n\"HIDIdleTime\" = 8000000000\n", 8},
        {"\"HIDIdleTime\" = 12ab\n\"HIDIdleTime\" = \n\"HIDIdleTime\" = ++1\n", 0},
        {"\"HIDIdleTime\" = 999999999\n", 0},
        {"\"Other\" = 9000000000\n", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_ioreg_idle(c.output), c.seconds) << c.output;
}

// Keeps the buses out of reach unless a test provides them, and `ioreg` off PATH.
class IdleProbe : public ::testing::Test {
  protected:
    ScopedEnv path_{"PATH", "/usr/bin:/bin"};
    // Both buses point at a socket path that does not exist, so a probe reaches no bus unless a
    // test supplies one.
    ScopedEnv session_{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/brindle-no-such-bus"};
    ScopedEnv system_{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/brindle-no-such-bus"};
};

TEST_F(IdleProbe, IoregOnPathIsParsedWhateverItsExitStatus) {
    TempDir tools;
    // The script prints only for the exact arguments the probe passes, adds stderr noise and exits
    // with 3. The probe therefore reads stdout whatever the status, skips the -5 line and takes
    // 42.
    write_text(tools / "ioreg",
               "#!/bin/sh\n"
               "[ \"$*\" = '-c IOHIDSystem -d 4' ] || exit 0\n"
               "printf '  | \"HIDIdleTime\" = -5\\r\\n  | \"HIDIdleTime\" = 42000000000\\n'\n"
               "echo noise >&2\n"
               "exit 3\n");
    // The script needs its execute bit to be run from PATH.
    fs::permissions(tools / "ioreg", fs::perms::owner_all);
    ScopedEnv path("PATH", tools.path().string() + ":/usr/bin:/bin");
    EXPECT_EQ(ioreg_idle_seconds(), 42u);
    EXPECT_EQ(idle_seconds(), 42u);
}

TEST_F(IdleProbe, NothingAnswersGivesZero) {
    EXPECT_EQ(ioreg_idle_seconds(), std::nullopt);
    EXPECT_EQ(platform::session_bus_idle_seconds(250ms), std::nullopt);
    EXPECT_EQ(platform::logind_idle_seconds(250ms), std::nullopt);
    // With every source failing, idle_seconds gives 0 rather than nothing.
    EXPECT_EQ(idle_seconds(), 0u);
}

// A socket that takes connections and never speaks: connecting must give up in time.
TEST_F(IdleProbe, MuteBusTimesOutWhileConnecting) {
    TempDir dir;
    const std::string socket_path = (dir / "bus").string();
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed address keeps the copied path NUL-terminated, provided it is shorter than
    // sun_path.
    ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
    socket_path.copy(address.sun_path, socket_path.size());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket_path);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(platform::session_bus_idle_seconds(200ms), std::nullopt);
    // The 2 s bound allows slack over the 200 ms timeout but catches a probe that waits on the
    // connection indefinitely.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    close(listener);
}

// Each fake service serves these interfaces. The D-Bus type codes give a 64-bit unsigned return, a
// 32-bit unsigned return, and a readable boolean plus a 64-bit value.
constexpr const char* kMutterXml =
    "<interface name='org.gnome.Mutter.IdleMonitor'>"
    "<method name='GetIdletime'><arg type='t' direction='out'/></method></interface>";
constexpr const char* kScreenSaverXml =
    "<interface name='org.freedesktop.ScreenSaver'>"
    "<method name='GetSessionIdleTime'><arg type='u' direction='out'/></method></interface>";
constexpr const char* kLogindSessionXml =
    "<interface name='org.freedesktop.login1.Session'>"
    "<property name='IdleHint' type='b' access='read'/>"
    "<property name='IdleSinceHint' type='t' access='read'/></interface>";

// Answers every call with `value`, which it owns.
FakeDbusService::MethodReply answer(GVariant* value) {
    // Sinking takes ownership of a floating value, and the shared pointer releases it when the
    // last copy of the reply goes, so the reply can be copied and called repeatedly.
    std::shared_ptr<GVariant> held(g_variant_ref_sink(value), g_variant_unref);
    return [held](const std::string&) {
        GVariant* child = held.get();
        // Each call wraps the held value in a new one-element tuple, the shape of a method's
        // return.
        return g_variant_new_tuple(&child, 1);
    };
}

// A private bus standing in for the session bus.
class SessionBusProbe : public IdleProbe {
  protected:
    std::unique_ptr<FakeDbusService> mutter(FakeDbusService::MethodReply reply) {
        return std::make_unique<FakeDbusService>(bus_.address(), "org.gnome.Mutter.IdleMonitor",
                                                 "/org/gnome/Mutter/IdleMonitor/Core", kMutterXml,
                                                 std::move(reply));
    }
    std::unique_ptr<FakeDbusService> screensaver(FakeDbusService::MethodReply reply) {
        return std::make_unique<FakeDbusService>(bus_.address(), "org.freedesktop.ScreenSaver",
                                                 "/org/freedesktop/ScreenSaver", kScreenSaverXml,
                                                 std::move(reply));
    }

    // bus_ is declared before session_bus_, so it is built first and its address exists when the
    // variable is set.
    PrivateBus bus_;
    ScopedEnv session_bus_{"DBUS_SESSION_BUS_ADDRESS", bus_.address()};
};

TEST_F(SessionBusProbe, MutterFirstThenScreenSaver) {
    ASSERT_FALSE(bus_.address().empty());
    {
        auto saver = screensaver(answer(g_variant_new_uint32(9)));
        ASSERT_TRUE(saver->ready());
        EXPECT_EQ(idle_seconds(), 9u);
        auto monitor = mutter(answer(g_variant_new_uint64(4999)));
        ASSERT_TRUE(monitor->ready());
        // Once Mutter answers it wins over ScreenSaver. Its 4999 becomes 4, being divided by 1000,
        // while ScreenSaver's 9 is taken as seconds.
        EXPECT_EQ(idle_seconds(), 4u);
    }
    EXPECT_EQ(platform::session_bus_idle_seconds(250ms), std::nullopt);
}

TEST_F(SessionBusProbe, SilentServiceTimesOut) {
    ASSERT_FALSE(bus_.address().empty());
    // A null reply means Mutter never answers; the probe must give up on it and still reach
    // ScreenSaver, well within 2 s.
    auto monitor = mutter([](const std::string&) -> GVariant* { return nullptr; });
    auto saver = screensaver(answer(g_variant_new_uint32(11)));
    ASSERT_TRUE(monitor->ready() && saver->ready());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(platform::session_bus_idle_seconds(200ms), 11u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST_F(IdleProbe, LogindIdleHintOnTheSystemBus) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty());
    ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
    std::atomic<bool> idle{false};
    // Unix seconds times 1'000'000, set 30 s in the past.
    const std::uint64_t since_us =
        static_cast<std::uint64_t>(platform::now_unix_seconds() - 30) * 1'000'000;
    FakeDbusService logind(bus.address(), "org.freedesktop.login1",
                           "/org/freedesktop/login1/session/auto", kLogindSessionXml, {},
                           [&](const std::string& property) -> GVariant* {
                               if (property == "IdleHint") return g_variant_new_boolean(idle);
                               if (property == "IdleSinceHint")
                                   return g_variant_new_uint64(since_us);
                               return nullptr;
                           });
    ASSERT_TRUE(logind.ready());
    // While IdleHint is false the probe reports 0, whatever IdleSinceHint holds.
    EXPECT_EQ(platform::logind_idle_seconds(250ms), 0u);
    idle = true;
    const std::uint64_t seconds = idle_seconds();
    EXPECT_GE(seconds, 30u);
    // Idle time is now minus IdleSinceHint: 30 s plus the test's own running time, hence the 30 to
    // 32 range.
    EXPECT_LE(seconds, 32u);
}

}  // namespace
}  // namespace brindle::power
