#include "gtk/status_icon_fallback.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "disk/icon.hpp"
#include "gtk/gtk_support.hpp"
#include "gtk/status_host.hpp"
#include "platform/process.hpp"

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace brindle::gtk {
namespace {

using namespace std::chrono_literals;
using testing::gtk::SharedDesktop;
using testing::gtk::spin_until;
using Host = GtkStatusItem::Host;

// What a tray delivers for a button on the icon.
void button(GtkStatusIcon* icon, GdkEventType type, guint number) {
    GdkEvent* event = gdk_event_new(type);
    event->button.button = number;
    event->button.x_root = 30;
    event->button.y_root = 4;
    gboolean handled = FALSE;
    g_signal_emit_by_name(
        icon, type == GDK_BUTTON_RELEASE ? "button-release-event" : "button-press-event",
        &event->button, &handled);
    gdk_event_free(event);
}

// No watcher: a tray icon stands in after the short wait; no tray embeds it either, so after a
// second wait the item has no host, and a launch opens the window; a watcher that appears at
// last takes over.
TEST(StatusIconFallback, StandsInWithoutAWatcherUntilOneAppears) {
    testing::gtk::TrayRecord record;
    auto item = testing::gtk::make_tray_item(record, 50ms);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(spin_until([&] { return item->fallback() != nullptr; }));
    GtkStatusIcon* icon = item->fallback()->status_icon();
    EXPECT_TRUE(gtk_status_icon_get_visible(icon));
    g_autofree gchar* tooltip = gtk_status_icon_get_tooltip_text(icon);
    EXPECT_STREQ(tooltip, "Brindle");
    GdkPixbuf* pixbuf = gtk_status_icon_get_pixbuf(icon);
    ASSERT_NE(pixbuf, nullptr);
    const auto base = disk::status_icon(models::DiskPressure::Ok);
    ASSERT_EQ(gdk_pixbuf_get_byte_length(pixbuf), base.pixels.size());
    EXPECT_EQ(std::memcmp(gdk_pixbuf_read_pixels(pixbuf), base.pixels.data(), base.pixels.size()),
              0);

    std::thread([&] {
        EXPECT_TRUE(item->set_tooltip("Brindle — 120.5 GB free").has_value());
    }).join();
    ASSERT_TRUE(spin_until([&] {
        g_autofree gchar* text = gtk_status_icon_get_tooltip_text(icon);
        return text != nullptr && std::string(text) == "Brindle — 120.5 GB free";
    }));

    auto window = SharedDesktop::get().desktop().main_window();
    GtkWidget* widget = GTK_WIDGET(window->gtk_window());
    button(icon, GDK_BUTTON_PRESS, 1);
    EXPECT_EQ(window->is_visible(), false);
    button(icon, GDK_BUTTON_RELEASE, 1);
    EXPECT_EQ(window->is_visible(), true);
    ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(widget) != FALSE; }));
    button(icon, GDK_BUTTON_PRESS, 3);
    button(icon, GDK_BUTTON_RELEASE, 3);
    EXPECT_EQ(window->is_visible(), true);
    button(icon, GDK_BUTTON_RELEASE, 1);
    EXPECT_EQ(window->is_visible(), false);
    ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(widget) == FALSE; }));
    ASSERT_EQ(record.clicks.size(), 5u);
    const std::vector<std::pair<platform::MouseButton, platform::ButtonState>> seen = {
        {platform::MouseButton::Left, platform::ButtonState::Down},
        {platform::MouseButton::Left, platform::ButtonState::Up},
        {platform::MouseButton::Right, platform::ButtonState::Down},
        {platform::MouseButton::Right, platform::ButtonState::Up},
        {platform::MouseButton::Left, platform::ButtonState::Up},
    };
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(record.clicks[i].button, seen[i].first) << i;
        EXPECT_EQ(record.clicks[i].state, seen[i].second) << i;
        EXPECT_EQ(record.clicks[i].pointer.x, 30) << i;
    }
    // No tray shows the icon, so it has no place to put the window under.
    const auto rect = item->rect();
    ASSERT_TRUE(rect.has_value());
    EXPECT_FALSE(rect->has_value());

    ASSERT_TRUE(spin_until([&] { return item->host() == Host::Nowhere; }));
    item->relaunched();
    EXPECT_EQ(record.chosen, std::vector<std::string>{"open"});

    testing::gtk::FakeStatusHost host;
    ASSERT_TRUE(spin_until([&] { return item->host() == Host::StatusNotifier; }));
    EXPECT_EQ(item->fallback(), nullptr);
    // With a host too, a launch opens the window.
    item->relaunched();
    EXPECT_EQ(record.chosen, (std::vector<std::string>{"open", "open"}));
    item.reset();
}

// A tray of the old kind embeds the icon: it is the host, its place is the item's rectangle,
// and its menu reports what is chosen.
TEST(StatusIconFallback, AnEmbeddingTrayIsAHost) {
    testing::TempDir dir;
    const auto flag = dir.path() / "tray";
    testing::write_text(flag, "");
    platform::ProcessRequest tray;
    tray.program = testing::gtk::self_path();
    tray.args = {"--xembed-tray-while", flag.string()};
    tray.detached = true;
    ASSERT_TRUE(platform::run_process(tray).has_value());
    ASSERT_TRUE(spin_until([&] { return testing::read_text(flag) == "ready"; }));
    testing::gtk::TrayRecord record;
    auto item = testing::gtk::make_tray_item(record, 50ms);
    ASSERT_NE(item, nullptr);
    // A launch during the search opens the window once the tray has the icon.
    ASSERT_EQ(item->host(), Host::Waiting);
    item->relaunched();
    ASSERT_TRUE(spin_until([&] { return item->host() == Host::TrayIcon; }));
    EXPECT_EQ(record.chosen, std::vector<std::string>{"open"});
    // The tray places the icon once it has embedded it.
    platform::Outcome<std::optional<platform::ScreenRect>> rect;
    ASSERT_TRUE(spin_until([&] { return (rect = item->rect()) && rect->has_value(); }));
    EXPECT_EQ((*rect)->position.unit, platform::Unit::Logical);
    // In the tray's window at (1100, 0).
    EXPECT_NEAR((*rect)->position.x, 1100, 16);
    EXPECT_NEAR((*rect)->position.y, 0, 16);
    EXPECT_GT((*rect)->size.width, 0);
    // Past the second wait the tray is still the host, and a launch opens the window.
    testing::gtk::spin_for(200ms);
    EXPECT_EQ(item->host(), Host::TrayIcon);
    item->relaunched();
    EXPECT_EQ(record.chosen, (std::vector<std::string>{"open", "open"}));

    GtkStatusIcon* icon = item->fallback()->status_icon();
    GtkMenu* menu = item->fallback()->menu();
    g_signal_emit_by_name(icon, "popup-menu", 3u, static_cast<guint>(GDK_CURRENT_TIME));
    ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(menu)) != FALSE; }));
    g_autoptr(GList) entries = gtk_container_get_children(GTK_CONTAINER(menu));
    ASSERT_EQ(g_list_length(entries), 2u);
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(g_list_nth_data(entries, 0))),
                 "Open Brindle");
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(g_list_nth_data(entries, 1))), "Quit");
    gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(entries, 1)));
    EXPECT_EQ(record.chosen, (std::vector<std::string>{"open", "open", "quit"}));
    gtk_menu_popdown(menu);
    // The tray ends, and no other comes: the item has no host.
    std::filesystem::remove(flag);
    ASSERT_TRUE(spin_until([&] { return item->host() == Host::Nowhere; }));
    item->relaunched();
    EXPECT_EQ(record.chosen, (std::vector<std::string>{"open", "open", "quit", "open"}));
    item.reset();
}

}  // namespace
}  // namespace brindle::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
