#pragma once

#include <libdbusmenu-glib/server.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gtk/gobject.hpp"
#include "platform/desktop.hpp"

namespace brindle::gtk {

// A status item's menu exported on the session bus with libdbusmenu, for hosts that draw the
// menu themselves. Main thread only: the menu is served from the default main context, and a
// chosen item is reported there.
class DbusMenu {
  public:
    // Called with the identifier of the item a host reports as clicked.
    using Chosen = std::function<void(const std::string& id)>;

    // Exports `menu` at `object_path` once the session bus is reached.
    DbusMenu(std::string object_path, const platform::Menu& menu, Chosen chosen);
    ~DbusMenu();
    DbusMenu(const DbusMenu&) = delete;
    DbusMenu& operator=(const DbusMenu&) = delete;

    // Replaces the items; hosts are told the layout changed.
    void set_menu(const platform::Menu& menu);
    const std::string& object_path() const { return object_path_; }

  private:
    struct Entry {
        DbusMenu* menu;
        std::string id;
        ObjectRef<DbusmenuMenuitem> item;
        gulong handler;
    };
    static void on_activated(DbusmenuMenuitem*, guint, gpointer data);
    void drop_entries();

    std::string object_path_;
    Chosen chosen_;
    ObjectRef<DbusmenuServer> server_;
    std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace brindle::gtk
