#include "gtk/dbus_menu.hpp"

#include <libdbusmenu-glib/menuitem.h>

#include <utility>

namespace brindle::gtk {

namespace {

// Hosts read an underscore in a label as the mark of a mnemonic; the texts are shown as given.
std::string escaped_label(const std::string& text) {
    std::string label;
    label.reserve(text.size());
    for (const char c : text) {
        if (c == '_') label += '_';
        label += c;
    }
    return label;
}

}  // namespace

DbusMenu::DbusMenu(std::string object_path, const platform::Menu& menu, Chosen chosen)
    : object_path_(std::move(object_path)),
      chosen_(std::move(chosen)),
      server_(adopt(dbusmenu_server_new(object_path_.c_str()))) {
    set_menu(menu);
}

DbusMenu::~DbusMenu() {
    drop_entries();
    // The server unexports its object when it goes.
    server_.reset();
}

void DbusMenu::drop_entries() {
    for (const auto& entry : entries_)
        g_signal_handler_disconnect(entry->item.get(), entry->handler);
    entries_.clear();
}

void DbusMenu::set_menu(const platform::Menu& menu) {
    drop_entries();
    auto root = adopt(dbusmenu_menuitem_new());
    for (const platform::MenuItem& item : menu.items) {
        auto entry =
            std::make_unique<Entry>(Entry{this, item.id, adopt(dbusmenu_menuitem_new()), 0});
        DbusmenuMenuitem* node = entry->item.get();
        dbusmenu_menuitem_property_set(node, DBUSMENU_MENUITEM_PROP_LABEL,
                                       escaped_label(item.text).c_str());
        dbusmenu_menuitem_property_set_bool(node, DBUSMENU_MENUITEM_PROP_ENABLED,
                                            item.enabled ? TRUE : FALSE);
        entry->handler = g_signal_connect(node, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                                          G_CALLBACK(on_activated), entry.get());
        dbusmenu_menuitem_child_append(root.get(), node);
        entries_.push_back(std::move(entry));
    }
    dbusmenu_server_set_root(server_.get(), root.get());
}

void DbusMenu::on_activated(DbusmenuMenuitem*, guint, gpointer data) {
    auto* entry = static_cast<Entry*>(data);
    // The handler may replace the menu, or drop it, and with it this entry.
    const std::string id = entry->id;
    const Chosen chosen = entry->menu->chosen_;
    if (chosen) chosen(id);
}

}  // namespace brindle::gtk
