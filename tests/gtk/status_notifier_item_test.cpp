/*
 * Tests the StatusNotifier side of the GTK status item against a FakeStatusHost that plays the
 * watcher and host on the session bus. The fixture makes the host before the item and waits until
 * the item reports Host::StatusNotifier, so each fixture test starts registered. Its tests read
 * the item's D-Bus properties back through the host and call its methods as a panel would. The
 * helpers turn replies into comparable values: pixmaps_of reorders IconPixmap bytes into RGBA, and
 * string_property renders strings, booleans or the host's last error. The tests without the
 * fixture cover a host that leaves, starts late or restarts, and what relaunched() chooses
 * meanwhile.
 */
#include "gtk/status_notifier_item.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <thread>
#include <vector>

#include "disk/icon.hpp"
#include "gtk/gtk_support.hpp"
#include "gtk/status_host.hpp"

namespace brindle::gtk {
namespace {

using namespace std::chrono_literals;
using testing::gtk::FakeStatusHost;
using testing::gtk::SharedDesktop;
using testing::gtk::spin_until;
using Host = GtkStatusItem::Host;

// One entry of an IconPixmap reply: the sides as the item sent them and the bytes reordered to
// RGBA.
struct Pixmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// An `IconPixmap` value back in RGBA.
std::vector<Pixmap> pixmaps_of(GVariant* value) {
    std::vector<Pixmap> pixmaps;
    GVariantIter iter;
    g_variant_iter_init(&iter, value);
    gint32 width = 0;
    gint32 height = 0;
    GVariant* bytes = nullptr;
    // Each entry is (width, height, bytes); "@ay" hands back the byte array as a new GVariant
    // reference, which is why it is unreffed after each entry.
    while (g_variant_iter_next(&iter, "(ii@ay)", &width, &height, &bytes)) {
        gsize size = 0;
        const auto* argb =
            static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
        Pixmap pixmap{width, height, std::vector<std::uint8_t>(size)};
        // Each 4-byte pixel arrives alpha first and is rotated so alpha goes last: {255, 10, 20,
        // 30} becomes {10, 20, 30, 255}. A trailing partial pixel is skipped and left zero.
        for (gsize i = 0; i + 3 < size; i += 4) {
            pixmap.rgba[i] = argb[i + 1];
            pixmap.rgba[i + 1] = argb[i + 2];
            pixmap.rgba[i + 2] = argb[i + 3];
            pixmap.rgba[i + 3] = argb[i];
        }
        g_variant_unref(bytes);
        pixmaps.push_back(std::move(pixmap));
    }
    return pixmaps;
}

// Pixel buffers are compared by digest, so a mismatch prints two hex strings rather than every
// byte.
std::string sha256(const std::vector<std::uint8_t>& bytes) {
    g_autofree gchar* sum =
        g_compute_checksum_for_data(G_CHECKSUM_SHA256, bytes.data(), bytes.size());
    // The digest is copied into the returned string before g_autofree releases it.
    return sum;
}

std::string string_property(FakeStatusHost& host, const std::string& item, const char* name) {
    g_autoptr(GVariant) value = host.item_property(item, name);
    // A failed property call comes back as the host's error in angle brackets, so the comparison
    // shows why it failed.
    if (value == nullptr) return "<" + host.last_error + ">";
    // ItemIsMenu is a boolean; it is spelled out so every property can be checked as a string.
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
        return g_variant_get_boolean(value) ? "true" : "false";
    }
    return g_variant_get_string(value, nullptr);
}

// The item of the application, registered with a host of the test's own.
class StatusNotifierItemTest : public ::testing::Test {
  protected:
    // Only the FakeStatusHost constructed here is on the bus, so the registration the item makes
    // must reach it.
    void SetUp() override {
        host_ = std::make_unique<FakeStatusHost>();
        item_ = testing::gtk::make_tray_item(record_, 60s);
        ASSERT_NE(item_, nullptr);
        // Registration is asynchronous; the item reports StatusNotifier only once the watcher has
        // taken it.
        ASSERT_TRUE(spin_until([&] { return item_->host() == Host::StatusNotifier; }));
        name_ = item_->notifier()->bus_name();
    }
    // The item goes before the host; the other way round, the item would see its watcher leave and
    // start a search.
    void TearDown() override {
        item_.reset();
        host_.reset();
        (void)SharedDesktop::get().desktop().main_window()->hide();
    }

    testing::gtk::TrayRecord record_;
    std::unique_ptr<FakeStatusHost> host_;
    std::shared_ptr<GtkStatusItem> item_;
    std::string name_;
};

TEST_F(StatusNotifierItemTest, RegistersUnderItsOwnNameAndDescribesItself) {
    // Exactly one registration: the item registers once and under one name.
    ASSERT_EQ(host_->registrations().size(), 1u);
    EXPECT_EQ(host_->registrations()[0].service, name_);
    // The bus name carries this process's id, then a further suffix after a dash.
    EXPECT_TRUE(name_.starts_with("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-"))
        << name_;
    const std::vector<std::pair<const char*, std::string>> expected = {
        {"Category", "ApplicationStatus"},
        {"Id", "brindle-tray"},
        {"Title", "Brindle"},
        {"Status", "Active"},
        {"ItemIsMenu", "false"},
        {"Menu", "/MenuBar"},
    };
    for (const auto& [property, value] : expected) {
        EXPECT_EQ(string_property(*host_, name_, property), value) << property;
    }
}

TEST_F(StatusNotifierItemTest, IconPixmapIsTheDiskIconAndFollowsItsChanges) {
    // An empty result on a failed call makes the ASSERT_FALSE below fail instead of reading
    // nothing.
    const auto read = [&] {
        g_autoptr(GVariant) value = host_->item_property(name_, "IconPixmap");
        return value ? pixmaps_of(value) : std::vector<Pixmap>();
    };
    auto pixmaps = read();
    std::vector<int> sides;
    for (const auto& pixmap : pixmaps) {
        EXPECT_EQ(pixmap.width, pixmap.height);
        EXPECT_EQ(pixmap.rgba.size(), std::size_t(pixmap.width) * pixmap.height * 4);
        sides.push_back(pixmap.width);
    }
    // Largest first: pixmaps[0] is the full 128-pixel icon compared with the disk icon next.
    EXPECT_EQ(sides, (std::vector<int>{128, 64, 48, 32, 24, 16}));
    ASSERT_FALSE(pixmaps.empty());
    EXPECT_EQ(sha256(pixmaps[0].rgba), sha256(disk::status_icon(models::DiskPressure::Ok).pixels));
    // The smallest copy still shows the picture.
    const auto& small = pixmaps.back().rgba;
    // A byte above 128 in the 16-pixel copy means downscaling left more than near-black or
    // transparent pixels.
    EXPECT_TRUE(std::any_of(small.begin(), small.end(), [](std::uint8_t b) { return b > 128; }));

    // From another thread, as the disk monitor does: the image given is gone by the time the
    // main thread applies it.
    std::thread([&] {
        EXPECT_TRUE(item_->set_icon(disk::status_icon(models::DiskPressure::Critical)).has_value());
    }).join();
    // Counting exactly one NewIcon signal also shows the change was signalled once, not repeated.
    ASSERT_TRUE(spin_until([&] { return host_->signals_seen("NewIcon") == 1; }));
    pixmaps = read();
    ASSERT_FALSE(pixmaps.empty());
    EXPECT_EQ(sha256(pixmaps[0].rgba),
              sha256(disk::status_icon(models::DiskPressure::Critical).pixels));

    // Three bytes against the 128 × 128 × 4 = 65536 an RGBA icon of those sides needs.
    const auto refused = item_->set_icon({{1, 2, 3}, 128, 128});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "icon of 3 bytes is not 128 × 128 RGBA pixels");
}

TEST_F(StatusNotifierItemTest, ToolTipFollowsTheTooltip) {
    EXPECT_EQ(host_->tooltip_title(name_), "Brindle");
    const std::string text = "Brindle — Low disk space (9.99 GB free)";
    std::thread([&] { EXPECT_TRUE(item_->set_tooltip(text).has_value()); }).join();
    ASSERT_TRUE(spin_until([&] { return host_->signals_seen("NewToolTip") == 1; }));
    EXPECT_EQ(host_->tooltip_title(name_), text);
    // No tooltip clears the title to an empty string, with a second NewToolTip signal.
    ASSERT_TRUE(item_->set_tooltip(std::nullopt).has_value());
    ASSERT_TRUE(spin_until([&] { return host_->signals_seen("NewToolTip") == 2; }));
    EXPECT_EQ(host_->tooltip_title(name_), "");
}

TEST_F(StatusNotifierItemTest, ActivateTogglesTheWindowPlacedFromItsPoint) {
    auto window = SharedDesktop::get().desktop().main_window();
    GtkWidget* widget = GTK_WIDGET(window->gtk_window());
    // Activate and its siblings take the pointer's screen position as (ii).
    const auto activate = [&](const char* method, int x, int y) {
        g_autoptr(GVariant) reply =
            host_->call(name_, "/StatusNotifierItem", "org.kde.StatusNotifierItem", method,
                        g_variant_new("(ii)", x, y));
        EXPECT_NE(reply, nullptr) << host_->last_error;
    };
    // A hidden window is shown by the first Activate, logged as one left-button release at the
    // click's point.
    activate("Activate", 700, 20);
    ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(widget) != FALSE; }));
    ASSERT_EQ(record_.clicks.size(), 1u);
    const auto& click = record_.clicks[0];
    EXPECT_EQ(click.kind, platform::StatusItemEvent::Kind::Click);
    EXPECT_EQ(click.button, platform::MouseButton::Left);
    EXPECT_EQ(click.state, platform::ButtonState::Up);
    EXPECT_EQ(click.pointer.x, 700);
    EXPECT_EQ(click.pointer.y, 20);
    // The point stands in for the item's rectangle.
    const auto rect = item_->rect();
    ASSERT_TRUE(rect.has_value() && rect->has_value());
    EXPECT_EQ((*rect)->position.x, 700);
    EXPECT_EQ((*rect)->position.y, 20);
    EXPECT_EQ((*rect)->position.unit, platform::Unit::Physical);
    EXPECT_EQ((*rect)->size.width, 0);
    EXPECT_EQ((*rect)->size.height, 0);
    // Centred under the point, 6 below it.
    int x = 0;
    int y = 0;
    EXPECT_TRUE(spin_until(
        [&] {
            gtk_window_get_position(window->gtk_window(), &x, &y);
            // 445 = 700 − 510 / 2 for the 510-wide window; 26 = 20 + 6.
            return x == 445 && y == 26;
        },
        10s))
        << x << ", " << y;

    // The same call on the shown window hides it: Activate toggles.
    activate("Activate", 700, 20);
    ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(widget) == FALSE; }));
    EXPECT_EQ(window->is_visible(), false);

    // The host shows the menu itself; middle clicks and scrolling mean nothing.
    activate("ContextMenu", 700, 20);
    activate("SecondaryActivate", 700, 20);
    g_autoptr(GVariant) scrolled =
        host_->call(name_, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Scroll",
                    g_variant_new("(is)", 120, "vertical"));
    EXPECT_NE(scrolled, nullptr) << host_->last_error;
    // Only the two Activate calls were logged; the other three calls succeeded without adding a
    // click.
    EXPECT_EQ(record_.clicks.size(), 2u);
    EXPECT_EQ(window->is_visible(), false);
}

// A second launch opens the window wherever the host shows the item. Its place is where the
// host last said it was clicked: none before a click, and none where that lies on no monitor (a
// panel hides itself when the monitor it was on is switched off, keeping the watcher), so the
// window then opens where it opens without a host.
TEST_F(StatusNotifierItemTest, ASecondLaunchOpensTheWindowUnderTheItemWhereItsPlaceIsOnAMonitor) {
    // click is the point sent with Activate, if any; placed is whether rect() must then report
    // that point.
    struct Case {
        const char* name;
        std::optional<std::array<int, 2>> click;
        bool placed;
    };
    const std::vector<Case> cases = {
        {"never clicked", std::nullopt, false},
        {"clicked on the screen", std::array{700, 20}, true},
        // Beyond the 1280-pixel screen: the monitor the panel was on has gone.
        {"clicked on a monitor switched off since", std::array{2794, 12}, false},
    };
    std::vector<std::string> opened;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Activate is handled on the main loop, so the case waits for its click to be logged
        // before reading rect().
        if (c.click) {
            const std::size_t before = record_.clicks.size();
            g_autoptr(GVariant) reply =
                host_->call(name_, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                            g_variant_new("(ii)", (*c.click)[0], (*c.click)[1]));
            EXPECT_NE(reply, nullptr) << host_->last_error;
            ASSERT_TRUE(spin_until([&] { return record_.clicks.size() == before + 1; }));
        }
        const auto rect = item_->rect();
        ASSERT_TRUE(rect.has_value());
        ASSERT_EQ(rect->has_value(), c.placed);
        if (c.placed) {
            EXPECT_EQ((*rect)->position.x, (*c.click)[0]);
            EXPECT_EQ((*rect)->position.y, (*c.click)[1]);
        }
        // Every case, placed or not, must add one "open" to record_.chosen at once: the item is
        // registered, so relaunched() does not wait.
        opened.emplace_back("open");
        item_->relaunched();
        EXPECT_EQ(record_.chosen, opened);
    }
}

// A host that goes away takes the item with it: once the search for another has found none, a
// second launch opens the window; made during the search, it waits for its end.
TEST(StatusNotifierWatcher, WhenTheWatcherGoesASecondLaunchOpensTheWindow) {
    // Both cases lose the host; one relaunches after the 200 ms search has ended, the other while
    // it may still run.
    for (const bool during_search : {false, true}) {
        SCOPED_TRACE(during_search ? "during the search" : "after the search");
        testing::gtk::TrayRecord record;
        auto host = std::make_unique<FakeStatusHost>();
        auto item = testing::gtk::make_tray_item(record, 200ms);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(spin_until([&] { return item->host() == Host::StatusNotifier; }));
        // Registered, so the first relaunch opens at once.
        item->relaunched();
        EXPECT_EQ(record.chosen, std::vector<std::string>{"open"});
        host.reset();
        ASSERT_TRUE(spin_until([&] { return item->host() != Host::StatusNotifier; }));
        if (!during_search) {
            ASSERT_TRUE(spin_until([&] { return item->host() == Host::Nowhere; }));
        }
        // During the search the second "open" only comes once the search ends, hence the spin
        // below.
        item->relaunched();
        EXPECT_TRUE(spin_until([&] {
            return record.chosen == std::vector<std::string>{"open", "open"};
        }));
        // Either way the search finds no new host and ends at Nowhere.
        EXPECT_EQ(item->host(), Host::Nowhere);
        item.reset();
    }
}

TEST(StatusNotifierWatcher, AWatcherStartedLaterOrRestartedGetsARegistration) {
    testing::gtk::TrayRecord record;
    auto item = testing::gtk::make_tray_item(record, 60s);
    ASSERT_NE(item, nullptr);
    const std::string name = item->notifier()->bus_name();
    ASSERT_TRUE(spin_until([&] { return testing::gtk::name_has_owner(name); }));
    // No host was made, so the item is still searching.
    EXPECT_EQ(item->host(), Host::Waiting);

    // A launch during the search opens the window once a watcher has taken the item.
    item->relaunched();
    // A launch while Waiting is held, not dropped and not answered yet.
    EXPECT_EQ(record.chosen, std::vector<std::string>{});
    auto host = std::make_unique<FakeStatusHost>();
    ASSERT_TRUE(spin_until([&] { return host->registrations().size() == 1; }));
    EXPECT_EQ(host->registrations()[0].service, name);
    ASSERT_TRUE(spin_until([&] { return item->host() == Host::StatusNotifier; }));
    // The held launch is answered once a watcher takes the item.
    EXPECT_EQ(record.chosen, std::vector<std::string>{"open"});

    host.reset();
    ASSERT_TRUE(spin_until([&] { return item->host() != Host::StatusNotifier; }));
    host = std::make_unique<FakeStatusHost>();
    // The restarted watcher gets a fresh registration under the same bus name the item kept.
    ASSERT_TRUE(spin_until([&] { return host->registrations().size() == 1; }));
    EXPECT_EQ(host->registrations()[0].service, name);
    EXPECT_TRUE(spin_until([&] { return item->host() == Host::StatusNotifier; }));
    // The long host wait has not passed: no tray icon was made meanwhile.
    EXPECT_EQ(item->fallback(), nullptr);
    item.reset();
}

}  // namespace
}  // namespace brindle::gtk
