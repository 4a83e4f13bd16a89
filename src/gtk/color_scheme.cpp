#include "gtk/color_scheme.hpp"

#include <utility>

namespace brindle::gtk {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";
constexpr const char* kPreferDark = "gtk-application-prefer-dark-theme";

// Set while a follower writes GTK's setting, so that no follower takes the write for the
// system's (main thread only).
bool writing = false;

// The portal wraps the value in one variant (`ReadOne`) or two (the older `Read`).
bool scheme_value(GVariant* value, std::uint32_t& out) {
    g_autoptr(GVariant) inner = g_variant_ref(value);
    while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
        GVariant* next = g_variant_get_variant(inner);
        g_variant_unref(inner);
        inner = next;
    }
    if (!g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) return false;
    out = g_variant_get_uint32(inner);
    return true;
}

}  // namespace

ColorScheme::ColorScheme(std::function<void(Appearance)> changed)
    : changed_(std::move(changed)), settings_(gtk_settings_get_default()) {
    if (settings_ != nullptr) {
        gboolean dark = FALSE;
        g_object_get(settings_, kPreferDark, &dark, nullptr);
        gtk_prefers_dark_ = dark != FALSE;
        settings_handler_ = g_signal_connect(settings_, "notify::gtk-application-prefer-dark-theme",
                                             G_CALLBACK(on_gtk_setting), this);
    }
    current_ = gtk_prefers_dark_ ? Appearance::Dark : Appearance::Light;

    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus_ != nullptr) {
        cancellable_ = g_cancellable_new();
        portal_subscription_ = g_dbus_connection_signal_subscribe(
            bus_, kPortalName, kSettingsInterface, "SettingChanged", kPortalPath, kAppearance,
            G_DBUS_SIGNAL_FLAGS_NONE, on_portal_changed, this, nullptr);
        portal_watch_ =
            g_bus_watch_name_on_connection(bus_, kPortalName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                           on_portal_appeared, on_portal_vanished, this, nullptr);
    }
    settle();
}

ColorScheme::~ColorScheme() {
    if (pending_write_ != 0) g_source_remove(pending_write_);
    if (cancellable_ != nullptr) {
        g_cancellable_cancel(cancellable_);
        g_object_unref(cancellable_);
    }
    if (portal_watch_ != 0) g_bus_unwatch_name(portal_watch_);
    if (bus_ != nullptr) {
        if (portal_subscription_ != 0)
            g_dbus_connection_signal_unsubscribe(bus_, portal_subscription_);
        g_object_unref(bus_);
    }
    if (settings_ != nullptr && settings_handler_ != 0)
        g_signal_handler_disconnect(settings_, settings_handler_);
}

void ColorScheme::on_gtk_setting(GObject* settings, GParamSpec*, gpointer data) {
    auto& self = *static_cast<ColorScheme*>(data);
    if (writing) return;
    gboolean dark = FALSE;
    g_object_get(settings, kPreferDark, &dark, nullptr);
    self.gtk_prefers_dark_ = dark != FALSE;
    self.settle();
}

void ColorScheme::on_portal_appeared(GDBusConnection* bus, const gchar*, const gchar*,
                                     gpointer data) {
    auto& self = *static_cast<ColorScheme*>(data);
    g_dbus_connection_call(bus, kPortalName, kPortalPath, kSettingsInterface, "ReadOne",
                           g_variant_new("(ss)", kAppearance, kColorScheme), nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, self.cancellable_, on_portal_read,
                           &self);
}

void ColorScheme::on_portal_vanished(GDBusConnection*, const gchar*, gpointer data) {
    static_cast<ColorScheme*>(data)->portal_said(0);
}

void ColorScheme::on_portal_read(GObject* source, GAsyncResult* result, gpointer data) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply =
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    // A cancelled call belongs to a follower that has gone.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    auto& self = *static_cast<ColorScheme*>(data);
    if (reply == nullptr) {
        // A portal older than `ReadOne` answers the same question through `Read`.
        if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
            g_dbus_connection_call(self.bus_, kPortalName, kPortalPath, kSettingsInterface, "Read",
                                   g_variant_new("(ss)", kAppearance, kColorScheme), nullptr,
                                   G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, self.cancellable_,
                                   on_portal_read, &self);
        }
        return;
    }
    g_autoptr(GVariant) value = g_variant_get_child_value(reply, 0);
    std::uint32_t scheme = 0;
    if (scheme_value(value, scheme)) self.portal_said(scheme);
}

void ColorScheme::on_portal_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar*, GVariant* parameters, gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    const gchar* space = nullptr;
    const gchar* key = nullptr;
    g_autoptr(GVariant) value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
    if (g_strcmp0(space, kAppearance) != 0 || g_strcmp0(key, kColorScheme) != 0) return;
    std::uint32_t scheme = 0;
    if (scheme_value(value, scheme)) static_cast<ColorScheme*>(data)->portal_said(scheme);
}

void ColorScheme::portal_said(std::uint32_t value) {
    portal_ = value;
    settle();
}

void ColorScheme::settle() {
    const bool dark = portal_ == 1 || (portal_ != 2 && gtk_prefers_dark_);
    const Appearance next = dark ? Appearance::Dark : Appearance::Light;
    // Written from an idle source, never inside a change notification: every follower then
    // reads the system's own value in its handler, not another follower's write.
    if (settings_ != nullptr && pending_write_ == 0)
        pending_write_ = g_idle_add(write_gtk_setting, this);
    if (next == current_) return;
    current_ = next;
    if (changed_) changed_(next);
}

gboolean ColorScheme::write_gtk_setting(gpointer data) {
    auto& self = *static_cast<ColorScheme*>(data);
    self.pending_write_ = 0;
    const bool dark = self.current_ == Appearance::Dark;
    gboolean now = FALSE;
    g_object_get(self.settings_, kPreferDark, &now, nullptr);
    if ((now != FALSE) != dark) {
        writing = true;
        g_object_set(self.settings_, kPreferDark, dark ? TRUE : FALSE, nullptr);
        writing = false;
    }
    return G_SOURCE_REMOVE;
}

}  // namespace brindle::gtk
