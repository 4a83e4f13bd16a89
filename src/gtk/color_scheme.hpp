#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace brindle::gtk {

enum class Appearance : std::uint8_t { Dark, Light };

// Follows the system's light or dark appearance while it lives: the freedesktop appearance
// portal's `color-scheme` when it states a preference, else GTK's prefer-dark setting, both
// watched for changes. It keeps GTK's prefer-dark setting in step with the choice (WebKit's
// `prefers-color-scheme` reads it) and tells `changed` of each change. Main thread only.
class ColorScheme {
  public:
    // Starts following. The portal is asked without waiting when it runs (it is never started
    // for us) and again whenever it appears, so the first answer is GTK's.
    explicit ColorScheme(std::function<void(Appearance)> changed);
    ~ColorScheme();
    ColorScheme(const ColorScheme&) = delete;
    ColorScheme& operator=(const ColorScheme&) = delete;

    Appearance current() const { return current_; }

  private:
    // The portal's value: 0 no preference, 1 dark, 2 light (anything else: no preference).
    void portal_said(std::uint32_t value);
    void settle();
    // Brings GTK's prefer-dark setting in step with `current_`.
    static gboolean write_gtk_setting(gpointer self);

    static void on_gtk_setting(GObject* settings, GParamSpec*, gpointer self);
    static void on_portal_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self);
    static void on_portal_vanished(GDBusConnection*, const gchar*, gpointer self);
    static void on_portal_read(GObject* source, GAsyncResult* result, gpointer self);
    static void on_portal_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar*, GVariant* parameters, gpointer self);

    std::function<void(Appearance)> changed_;
    GtkSettings* settings_ = nullptr;
    gulong settings_handler_ = 0;
    GDBusConnection* bus_ = nullptr;
    guint portal_subscription_ = 0;
    guint portal_watch_ = 0;
    guint pending_write_ = 0;
    GCancellable* cancellable_ = nullptr;
    // GTK's own preference, as the system set it (our writes are not the system's).
    bool gtk_prefers_dark_ = false;
    std::uint32_t portal_ = 0;
    Appearance current_ = Appearance::Light;
};

}  // namespace brindle::gtk
