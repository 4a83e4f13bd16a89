#include "gtk/dbus_menu.hpp"

#include <gtest/gtest.h>

#include "gtk/gtk_support.hpp"
#include "gtk/status_host.hpp"

namespace brindle::gtk {
namespace {

using namespace std::chrono_literals;
using testing::gtk::FakeStatusHost;
using testing::gtk::spin_until;

struct Entry {
    gint32 id = 0;
    std::string label;
};

// The top level of the menu's layout as a host reads it; empty until the menu is served.
std::vector<Entry> layout(FakeStatusHost& host, const std::string& item, const std::string& path) {
    g_autoptr(GVariant) reply =
        host.call(item, path, "com.canonical.dbusmenu", "GetLayout",
                  g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    if (reply == nullptr) return {};
    g_autoptr(GVariant) root = g_variant_get_child_value(reply, 1);
    g_autoptr(GVariant) children = g_variant_get_child_value(root, 2);
    std::vector<Entry> entries;
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        g_autoptr(GVariant) boxed = g_variant_get_child_value(children, i);
        g_autoptr(GVariant) child = g_variant_get_variant(boxed);
        Entry entry;
        g_autoptr(GVariant) properties = nullptr;
        g_variant_get(child, "(i@a{sv}@av)", &entry.id, &properties, nullptr);
        const gchar* label = nullptr;
        if (g_variant_lookup(properties, "label", "&s", &label)) entry.label = label;
        entries.push_back(entry);
    }
    return entries;
}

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
        entries = layout(host, name, menu_path);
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
        return labels(layout(host, name, menu_path)) == std::vector<std::string>{"Empty__Trash"};
    }));
}

}  // namespace
}  // namespace brindle::gtk
