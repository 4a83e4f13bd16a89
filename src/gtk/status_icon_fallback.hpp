#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "gtk/gobject.hpp"
#include "platform/desktop.hpp"

namespace brindle::gtk {

// A status item in an X11 system tray that embeds icons (XEmbed), for desktops with no
// StatusNotifier watcher. Main thread only.
class StatusIconFallback {
  public:
    struct Handlers {
        // A button went down or up on the icon.
        std::function<void(const platform::StatusItemEvent&)> click{};
        // An item of the icon's menu was chosen.
        std::function<void(const std::string& id)> chosen{};
        // A tray embedded the icon, or let it go.
        std::function<void()> embedded_changed{};
    };

    struct Description {
        std::string id{};
        std::string title{};
        bool menu_on_left_click = false;
    };

    StatusIconFallback(Description description, const platform::RgbaImage& icon,
                       const std::optional<std::string>& tooltip, const platform::Menu& menu,
                       Handlers handlers);
    ~StatusIconFallback();
    StatusIconFallback(const StatusIconFallback&) = delete;
    StatusIconFallback& operator=(const StatusIconFallback&) = delete;

    // `icon` must be complete (see `is_complete`).
    void set_icon(const platform::RgbaImage& icon);
    void set_tooltip(const std::optional<std::string>& tooltip);
    void set_menu(const platform::Menu& menu);
    void set_menu_on_left_click(bool on) { description_.menu_on_left_click = on; }

    // Whether a tray shows the icon.
    bool embedded() const;
    // The icon's place in the tray, in logical points; none while no tray shows it.
    std::optional<platform::ScreenRect> rect() const;
    GtkStatusIcon* status_icon() const { return icon_.get(); }
    GtkMenu* menu() const { return GTK_MENU(menu_); }

  private:
    static gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer data);
    static void on_popup_menu(GtkStatusIcon*, guint button, guint time, gpointer data);
    static void on_embedded(GObject*, GParamSpec*, gpointer data);
    void popup(guint button, guint32 time);

    Description description_;
    Handlers handlers_;
    ObjectRef<GtkStatusIcon> icon_;
    // Owned: its floating reference is taken at creation.
    GtkWidget* menu_ = nullptr;
};

}  // namespace brindle::gtk
