#include "gtk/dbus_menu.hpp"

#include <gtest/gtest.h>

#include "gtk/gtk_support.hpp"
#include "gtk/status_host.hpp"

namespace brindle::gtk {
namespace {

using namespace std::chrono_literals;
using testing::gtk::FakeStatusHost;
using testing::gtk::spin_until;

using Entry = FakeStatusHost::MenuEntry;

std::vector<std::string> labels(const std::vector<Entry>& entries) {
    std::vector<std::string> texts;
    for (const auto& entry : entries) texts.push_back(entry.label);
    return texts;
}

TEST(DbusMenu, HostsReadTheTwoItemsAndTheirClicksReachTheHandler) {
    FakeStatusHost host;
    testing::gtk::TrayRecord record;
    auto item = testing::gtk::make_tray_item(record, 60s);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(spin_until([&] { return item->host() == GtkStatusItem::Host::StatusNotifier; }));
    const std::string name = item->notifier()->bus_name();
    g_autoptr(GVariant) path = host.item_property(name, "Menu");
    ASSERT_NE(path, nullptr) << host.last_error;
    const std::string menu_path = g_variant_get_string(path, nullptr);

    std::vector<Entry> entries;
    ASSERT_TRUE(spin_until([&] {
        entries = host.menu_entries(name);
        return !entries.empty();
    }));
    EXPECT_EQ(labels(entries), (std::vector<std::string>{"Open Brindle", "Quit"}));

    for (const Entry& entry : entries) {
        g_autoptr(GVariant) reply =
            host.call(name, menu_path, "com.canonical.dbusmenu", "Event",
                      g_variant_new("(is@vu)", entry.id, "clicked",
                                    g_variant_new_variant(g_variant_new_int32(0)), 0u));
        EXPECT_NE(reply, nullptr) << host.last_error;
    }
    ASSERT_TRUE(spin_until([&] { return record.chosen.size() == 2; }));
    EXPECT_EQ(record.chosen, (std::vector<std::string>{"open", "quit"}));

    // A new menu replaces the old; an underscore is doubled, so hosts show it rather than take
    // it for the mark of a mnemonic.
    platform::Menu menu;
    menu.items.push_back({"empty", "Empty_Trash", true, std::nullopt});
    ASSERT_TRUE(item->set_menu(std::move(menu)).has_value());
    ASSERT_TRUE(spin_until([&] {
        return labels(host.menu_entries(name)) == std::vector<std::string>{"Empty__Trash"};
    }));
}

}  // namespace
}  // namespace brindle::gtk
