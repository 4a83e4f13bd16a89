#pragma once

#include <gio/gio.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "gtk/gobject.hpp"
#include "platform/desktop.hpp"

namespace brindle::gtk {

// A status item as hosts on the session bus show it: the object `/StatusNotifierItem` under a
// name of its own, registered with the desktop's `org.kde.StatusNotifierWatcher` whenever one
// owns that name (again after a watcher restarts). Main thread only: the object is served, and
// its handlers called, from the default main context.
class StatusNotifierItem {
  public:
    struct Handlers {
        // A host's activation (a primary click) at the given point on screen.
        std::function<void(int x, int y)> activate{};
        // A watcher took the registration (true), or the watcher went away (false).
        std::function<void(bool registered)> host_changed{};
    };

    struct Description {
        std::string id{};
        std::string title{};
        // Where the item's menu is exported.
        std::string menu_path{};
        bool item_is_menu = false;
    };

    static constexpr const char* kObjectPath = "/StatusNotifierItem";
    static constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

    // Exports the item on `bus`, takes its name and looks for the watcher. Fails when the
    // object cannot be exported (another item of this process holds its path).
    static std::expected<std::unique_ptr<StatusNotifierItem>, std::string> create(
        GDBusConnection* bus, Description description, const platform::RgbaImage& icon,
        std::string tooltip, Handlers handlers);
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // Each change is announced to hosts with its signal.
    void set_icon(const platform::RgbaImage& icon);
    void set_tooltip(std::string tooltip);
    void set_item_is_menu(bool item_is_menu);

    // Whether a watcher holds the item's registration.
    bool registered() const { return registered_; }
    const std::string& bus_name() const { return bus_name_; }

  private:
    StatusNotifierItem(GDBusConnection* bus, Description description,
                       const platform::RgbaImage& icon, std::string tooltip, Handlers handlers);
    static const GDBusInterfaceVTable& vtable();
    static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* method, GVariant* parameters,
                          GDBusMethodInvocation* invocation, gpointer data);
    static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* property, GError** error, gpointer data);
    static void on_name_acquired(GDBusConnection*, const gchar*, gpointer data);
    static void on_name_lost(GDBusConnection*, const gchar*, gpointer data);
    static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data);
    static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data);
    static void on_registered(GObject* source, GAsyncResult* result, gpointer data);

    void start();
    void try_register();
    void cancel_registration();
    void emit(const char* signal);

    ObjectRef<GDBusConnection> bus_;
    Description description_;
    std::string bus_name_;
    std::string tooltip_;
    GVariant* icon_pixmaps_ = nullptr;
    Handlers handlers_;
    guint registration_ = 0;
    guint owner_ = 0;
    guint watcher_ = 0;
    ObjectRef<GCancellable> registering_;
    bool name_acquired_ = false;
    bool watcher_present_ = false;
    bool registered_ = false;
};

// The image as the item's `IconPixmap`: ARGB32 in network byte order, at its own size and, for a
// square image, scaled down to the smaller sizes panels draw; no pixmap for an incomplete image.
GVariant* icon_pixmaps(const platform::RgbaImage& image);

}  // namespace brindle::gtk
