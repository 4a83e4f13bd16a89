#pragma once

#include <glib.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "gtk/dbus_menu.hpp"
#include "gtk/status_icon_fallback.hpp"
#include "gtk/status_notifier_item.hpp"
#include "platform/desktop.hpp"

namespace brindle::gtk {

class GtkDesktop;

inline constexpr std::string_view kNoStatusHostText =
    "brindle: no status-item host on this desktop; launch Brindle again to open its window";

struct StatusItemOptions {
    // How long a host has to appear: a StatusNotifier watcher after start-up (or after the
    // watcher went away), then a tray to embed the fallback icon.
    std::chrono::milliseconds host_wait{2000};
    // The item's title, the application's name.
    std::string title{};
};

// The status item on Linux: a StatusNotifierItem with its menu on the session bus while a
// watcher holds its registration, an XEmbed tray icon while none does, and neither when the
// desktop has no host at all, when one line on standard error says that launching the
// application again opens the window (as a launch does wherever the item is, see `relaunched`),
// unless the window is open as the search for a host ends. The `platform::StatusItem`
// calls are safe from any thread: other threads' calls go through the main queue, each with its
// own copy of what it sets. The rest is main thread only.
class GtkStatusItem final : public platform::StatusItem,
                            public std::enable_shared_from_this<GtkStatusItem> {
  public:
    // Where the item is shown now.
    enum class Host : std::uint8_t { Waiting, StatusNotifier, TrayIcon, Nowhere };

    // Main thread. Fails on an icon whose pixels do not fill its size, or when the item cannot
    // be exported.
    static platform::Outcome<std::shared_ptr<GtkStatusItem>> create(
        std::weak_ptr<GtkDesktop> desktop, platform::StatusItemSpec spec,
        StatusItemOptions options);
    ~GtkStatusItem() override;

    std::string id() const override { return id_; }
    // The item's place (see `place`), asked of the main thread.
    platform::Outcome<std::optional<platform::ScreenRect>> rect() override;
    platform::Outcome<void> set_icon(platform::RgbaImage icon) override;
    platform::Outcome<void> set_icon_as_template(bool is_template) override;
    platform::Outcome<void> set_tooltip(std::optional<std::string> tooltip) override;
    platform::Outcome<void> set_menu(platform::Menu menu) override;

    // Main thread only.
    Host host() const;
    StatusNotifierItem* notifier() const { return notifier_.get(); }
    StatusIconFallback* fallback() const { return fallback_.get(); }
    // The application was launched again: the window opens as the menu's `open` opens it, under
    // the item where its place is known (see `place`), else where it opens without a host. While
    // a host is still looked for, the window opens once the search has ended, whatever it found.
    void relaunched();
    // The menu item `id` chosen from outside the menu (a desktop action), as the menu would.
    void choose(const std::string& id);
    // Drops the item from the desktop; every later call does nothing.
    void close();

  private:
    GtkStatusItem(std::weak_ptr<GtkDesktop> desktop, platform::StatusItemSpec spec,
                  StatusItemOptions options);
    platform::Outcome<void> start();
    // Runs `change` on the main thread: at once there, else queued.
    template <typename Change>
    platform::Outcome<void> apply(Change change);

    // The item's place on screen: where the host last said it was clicked, or where the tray
    // put the icon; none when it is not known or lies on no monitor (the host shows the item
    // nowhere). What `rect` answers.
    std::optional<platform::ScreenRect> place() const;
    void dispatch_click(const platform::StatusItemEvent& event);
    void dispatch_menu(const std::string& id);
    void on_notifier_host(bool registered);
    void arm_host_wait();
    void arm_embed_wait();
    static gboolean on_host_wait(gpointer data);
    static gboolean on_embed_wait(gpointer data);
    static void disarm(guint& timer);

    std::weak_ptr<GtkDesktop> desktop_;
    const std::string id_;
    StatusItemOptions options_;
    // What the item shows, kept to build either form from.
    platform::RgbaImage icon_;
    std::optional<std::string> tooltip_;
    platform::Menu menu_;
    bool menu_on_left_click_;
    std::function<void(const platform::AppHandle&, const platform::MenuEvent&)> on_menu_event_;
    std::function<void(const platform::AppHandle&, const platform::StatusItemEvent&)> on_click_;

    std::unique_ptr<DbusMenu> dbus_menu_;
    std::unique_ptr<StatusNotifierItem> notifier_;
    std::unique_ptr<StatusIconFallback> fallback_;
    // Where the last activation through the bus came from.
    std::optional<platform::ScreenRect> activated_at_;
    guint host_timer_ = 0;
    guint embed_timer_ = 0;
    bool no_host_ = false;
    // A launch came while a host was looked for.
    bool open_when_settled_ = false;
    bool closed_ = false;
};

}  // namespace brindle::gtk
