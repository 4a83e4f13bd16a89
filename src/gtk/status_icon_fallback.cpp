/*
 * Shows a status item through GtkStatusIcon for XEmbed trays and reports what happens on it
 * through the Handlers. The constructor sets the icon, tooltip and menu, then connects the button,
 * popup-menu and embedded signals with this object as their data. The destructor disconnects those
 * signals before hiding the icon. set_menu rebuilds the menu whole each time, and each item
 * carries a heap MenuEntry that points back at the chosen handler.
 */
#include "gtk/status_icon_fallback.hpp"

#include <utility>

#include "gtk/pixbuf.hpp"

// The tray icon is the one way into an XEmbed tray, deprecated with those trays themselves.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace brindle::gtk {

namespace {

using platform::StatusItemEvent;

// GDK numbers the left, middle and right buttons 1, 2 and 3; any other button, such as 8, gives
// none and is left unreported.
std::optional<platform::MouseButton> button_of(guint button) {
    switch (button) {
        case 1:
            return platform::MouseButton::Left;
        case 2:
            return platform::MouseButton::Middle;
        case 3:
            return platform::MouseButton::Right;
        default:
            return std::nullopt;
    }
}

// Data for one menu item's activate handler: a pointer to the chosen slot inside handlers_, and
// the item's id.
struct MenuEntry {
    std::function<void(const std::string&)>* chosen;
    std::string id;
};

void on_menu_item(GtkMenuItem*, gpointer data) {
    const auto* entry = static_cast<MenuEntry*>(data);
    // The handler may replace the menu, and this entry with it.
    const std::string id = entry->id;
    const auto chosen = *entry->chosen;
    if (chosen) chosen(id);
}

}  // namespace

StatusIconFallback::StatusIconFallback(Description description, const platform::RgbaImage& icon,
                                       const std::optional<std::string>& tooltip,
                                       const platform::Menu& menu, Handlers handlers)
    : description_(std::move(description)),
      handlers_(std::move(handlers)),
      icon_(adopt(gtk_status_icon_new())) {
    GtkStatusIcon* status = icon_.get();
    gtk_status_icon_set_name(status, description_.id.c_str());
    gtk_status_icon_set_title(status, description_.title.c_str());
    // An incomplete icon leaves the status icon without an image, since set_icon ignores a null
    // pixbuf.
    set_icon(icon);
    set_tooltip(tooltip);
    set_menu(menu);
    // Presses and releases both, each reported; the press-time `activate` is not used, since a
    // click toggles on the release.
    g_signal_connect(status, "button-press-event", G_CALLBACK(on_button), this);
    g_signal_connect(status, "button-release-event", G_CALLBACK(on_button), this);
    g_signal_connect(status, "popup-menu", G_CALLBACK(on_popup_menu), this);
    g_signal_connect(status, "notify::embedded", G_CALLBACK(on_embedded), this);
    // Made visible last, once its image, tooltip, menu and signal handlers are in place.
    gtk_status_icon_set_visible(status, TRUE);
}

StatusIconFallback::~StatusIconFallback() {
    // The tray may hold the icon a little longer than this object.
    g_signal_handlers_disconnect_by_data(icon_.get(), this);
    gtk_status_icon_set_visible(icon_.get(), FALSE);
    // Destroyed and then unreffed: destroy alone would leave the reference sunk in set_menu still
    // held.
    if (menu_ != nullptr) {
        gtk_widget_destroy(menu_);
        g_object_unref(menu_);
    }
}

void StatusIconFallback::set_icon(const platform::RgbaImage& icon) {
    const ObjectRef<GdkPixbuf> pixbuf = pixbuf_of(icon);
    // When pixbuf_of gives null, the previous image stays.
    if (pixbuf) gtk_status_icon_set_from_pixbuf(icon_.get(), pixbuf.get());
}

void StatusIconFallback::set_tooltip(const std::optional<std::string>& tooltip) {
    // No tooltip passes null, which clears any tooltip shown.
    gtk_status_icon_set_tooltip_text(icon_.get(), tooltip ? tooltip->c_str() : nullptr);
}

void StatusIconFallback::set_menu(const platform::Menu& menu) {
    // The old menu is torn down before the new one is built, so only one menu is ever held.
    if (menu_ != nullptr) {
        gtk_widget_destroy(menu_);
        g_object_unref(menu_);
    }
    menu_ = gtk_menu_new();
    // Sinks the floating reference so that menu_ owns one, matching the unref here and in the
    // destructor.
    g_object_ref_sink(menu_);
    for (const platform::MenuItem& item : menu.items) {
        GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
        gtk_widget_set_sensitive(widget, item.enabled ? TRUE : FALSE);
        // The MenuEntry is deleted by the destroy notify when its handler goes with the item.
        g_signal_connect_data(
            widget, "activate", G_CALLBACK(on_menu_item), new MenuEntry{&handlers_.chosen, item.id},
            [](gpointer data, GClosure*) { delete static_cast<MenuEntry*>(data); },
            G_CONNECT_DEFAULT);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu_), widget);
        // Each item is shown here; the menu itself appears only through popup.
        gtk_widget_show(widget);
    }
}

bool StatusIconFallback::embedded() const {
    return gtk_status_icon_is_embedded(icon_.get()) != FALSE;
}

std::optional<platform::ScreenRect> StatusIconFallback::rect() const {
    // Before a tray embeds it the icon has a window, but not one on screen.
    if (!embedded()) return std::nullopt;
    GdkRectangle area{};
    // The geometry query can still fail, and then there is no place to give.
    if (!gtk_status_icon_get_geometry(icon_.get(), nullptr, &area, nullptr)) return std::nullopt;
    // GDK's rectangle is passed on as logical points.
    return platform::ScreenRect{
        {static_cast<double>(area.x), static_cast<double>(area.y), platform::Unit::Logical},
        {static_cast<double>(area.width), static_cast<double>(area.height),
         platform::Unit::Logical}};
}

gboolean StatusIconFallback::on_button(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<StatusIconFallback*>(data);
    // Buttons other than 1 to 3 return FALSE at once, so GTK handles them as usual.
    const auto button = button_of(event->button);
    if (!button) return FALSE;
    StatusItemEvent reported;
    reported.button = *button;
    reported.pointer = {event->x_root, event->y_root, platform::Unit::Logical};
    // GDK delivers a double-click as press, release, press, double-press, release, so this reports
    // Down, Up, Down, a DoubleClick Down, then Up; triple presses are ignored.
    switch (event->type) {
        case GDK_BUTTON_PRESS:
            reported.state = platform::ButtonState::Down;
            break;
        case GDK_BUTTON_RELEASE:
            reported.state = platform::ButtonState::Up;
            break;
        case GDK_2BUTTON_PRESS:
            reported.kind = StatusItemEvent::Kind::DoubleClick;
            reported.state = platform::ButtonState::Down;
            break;
        default:
            return FALSE;
    }
    // With menu_on_left_click set, a left release pops the menu up before the click is reported.
    if (self->description_.menu_on_left_click && event->type == GDK_BUTTON_RELEASE &&
        *button == platform::MouseButton::Left) {
        self->popup(event->button, event->time);
    }
    // Copied: the handler may drop this icon, or end the process.
    const auto click = self->handlers_.click;
    if (click) click(reported);
    // FALSE lets GTK go on with its own handling of the event.
    return FALSE;
}

void StatusIconFallback::on_popup_menu(GtkStatusIcon*, guint button, guint time, gpointer data) {
    // Passes the signal's button and time on to popup.
    static_cast<StatusIconFallback*>(data)->popup(button, time);
}

void StatusIconFallback::on_embedded(GObject*, GParamSpec*, gpointer data) {
    const auto changed = static_cast<StatusIconFallback*>(data)->handlers_.embedded_changed;
    if (changed) changed();
}

void StatusIconFallback::popup(guint button, guint32 time) {
    // GTK's helper places the menu by the tray icon, which is given as the helper's data.
    gtk_menu_popup(GTK_MENU(menu_), nullptr, nullptr, gtk_status_icon_position_menu, icon_.get(),
                   button, time);
}

}  // namespace brindle::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
