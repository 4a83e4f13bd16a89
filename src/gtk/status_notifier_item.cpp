/*
 * Publishes a status item on the session bus and registers it with the desktop's
 * StatusNotifierWatcher. `create` exports the object first, then `start` asks for a unique bus
 * name and watches the watcher's name. `on_name_acquired` and `on_watcher_appeared` each set a
 * flag and call `try_register`, which sends `RegisterStatusNotifierItem` only once both flags
 * hold. `on_registered` reports success through `host_changed(true)`, and `on_watcher_vanished`
 * cancels any pending call and reports `false`. Hosts read the icon, tooltip and menu through
 * `on_property` from the state the setters keep, and each setter emits a signal so hosts read
 * again.
 */
#include "gtk/status_notifier_item.hpp"

#include <unistd.h>

#include <array>
#include <atomic>
#include <utility>
#include <vector>

#include "gtk/pixbuf.hpp"

namespace brindle::gtk {

namespace {

constexpr const char* kInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";

// Smaller copies hosts pick from, so a 16-pixel panel does not scale the large image itself.
constexpr std::array<std::uint32_t, 5> kSmallerSides = {64, 48, 32, 24, 16};

// The interface as served: `on_property` answers each property listed here, and of the methods
// only `Activate` does anything.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* interface_info() {
    // Parsed once and kept for the life of the process, as GDBus keeps what it is given.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    // The XML holds exactly one interface, so the first entry is the item's.
    return node->interfaces[0];
}

// Process id plus a counter give each item its own name, so two items in one process, or in two
// running processes, never ask for the same name. For example, in process 4242 the first call
// gives "org.kde.StatusNotifierItem-4242-1" and the next gives "-4242-2".
std::string next_bus_name() {
    static std::atomic<unsigned> next{1};
    return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" +
           std::to_string(next.fetch_add(1));
}

// An empty `a(iiay)` array, returned for every pixmap property the item does not fill.
GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// One (width, height, ARGB bytes) entry from RGBA rows of `stride` bytes.
GVariant* pixmap_entry(const guint8* rgba, int width, int height, int stride) {
    // Packs the output as width*4 bytes per row. It reads each source row from its `stride`, so
    // any padding at the end of a source row is skipped. Each pixel is reordered: RGBA bytes (10,
    // 20, 30, 255) become (255, 10, 20, 30).
    std::vector<guint8> argb(static_cast<std::size_t>(width) * height * 4);
    std::size_t out = 0;
    for (int row = 0; row < height; ++row) {
        const guint8* pixel = rgba + static_cast<std::ptrdiff_t>(row) * stride;
        for (int column = 0; column < width; ++column, pixel += 4) {
            argb[out++] = pixel[3];
            argb[out++] = pixel[0];
            argb[out++] = pixel[1];
            argb[out++] = pixel[2];
        }
    }
    // `g_variant_new_fixed_array` copies the bytes, so the local vector may go when this returns.
    return g_variant_new(
        "(ii@ay)", width, height,
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
}

}  // namespace

GVariant* icon_pixmaps(const platform::RgbaImage& image) {
    // An image whose pixels do not fill its size gives no pixmaps, rather than a pixmap read past
    // its data.
    if (!is_complete(image)) return no_pixmaps();
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    const int width = static_cast<int>(image.width);
    const int height = static_cast<int>(image.height);
    // The full-size entry comes first and is read with a stride of width*4, because the image's
    // pixels are tightly packed.
    g_variant_builder_add_value(&builder,
                                pixmap_entry(image.pixels.data(), width, height, width * 4));
    // Only a square image gets smaller copies. For example, a 64×64 image gets 48, 32, 24 and 16,
    // since 64 is skipped as not smaller; a 20×20 image gets only 16; a 40×20 image gets none.
    if (image.width == image.height) {
        const ObjectRef<GdkPixbuf> source = pixbuf_of(image);
        for (const std::uint32_t side : kSmallerSides) {
            if (side >= image.width) continue;
            const int s = static_cast<int>(side);
            g_autoptr(GdkPixbuf) scaled =
                gdk_pixbuf_scale_simple(source.get(), s, s, GDK_INTERP_BILINEAR);
            if (scaled == nullptr) continue;
            // A pixbuf's rows may be padded, so its own rowstride is passed, not s*4.
            g_variant_builder_add_value(&builder, pixmap_entry(gdk_pixbuf_read_pixels(scaled), s, s,
                                                               gdk_pixbuf_get_rowstride(scaled)));
        }
    }
    // The result is floating; both the constructor and `set_icon` sink it, so `icon_pixmaps_`
    // always holds a full reference.
    return g_variant_builder_end(&builder);
}

// Takes its own reference to the bus, kept in `bus_`, so the connection outlives the caller's
// reference for as long as the item needs it.
StatusNotifierItem::StatusNotifierItem(GDBusConnection* bus, Description description,
                                       const platform::RgbaImage& icon, std::string tooltip,
                                       Handlers handlers)
    : bus_(adopt(G_DBUS_CONNECTION(g_object_ref(bus)))),
      description_(std::move(description)),
      bus_name_(next_bus_name()),
      tooltip_(std::move(tooltip)),
      icon_pixmaps_(g_variant_ref_sink(icon_pixmaps(icon))),
      handlers_(std::move(handlers)) {}

std::expected<std::unique_ptr<StatusNotifierItem>, std::string> StatusNotifierItem::create(
    GDBusConnection* bus, Description description, const platform::RgbaImage& icon,
    std::string tooltip, Handlers handlers) {
    std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem(
        bus, std::move(description), icon, std::move(tooltip), std::move(handlers)));
    // The object is served before the name appears, so a host that sees the name finds it.
    g_autoptr(GError) error = nullptr;
    // The raw item pointer is the callbacks' user data. It stays valid because the destructor
    // unregisters the object before the item goes.
    item->registration_ = g_dbus_connection_register_object(bus, kObjectPath, interface_info(),
                                                            &vtable(), item.get(), nullptr, &error);
    if (item->registration_ == 0) {
        // On failure the unique_ptr destroys the item on return; its destructor skips the ids that
        // are still zero.
        return std::unexpected("status item: " + std::string(error ? error->message : "no object"));
    }
    // Runs only after the object is exported, as the comment above requires.
    item->start();
    return item;
}

void StatusNotifierItem::start() {
    // With DO_NOT_QUEUE, a name that is already taken is lost at once instead of waited for. GLib
    // then calls exactly one of the watcher's appeared or vanished handlers, so with no watcher
    // running, `host_changed(false)` comes soon after start.
    owner_ = g_bus_own_name_on_connection(bus_.get(), bus_name_.c_str(),
                                          G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_name_acquired,
                                          on_name_lost, this, nullptr);
    watcher_ =
        g_bus_watch_name_on_connection(bus_.get(), kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       on_watcher_appeared, on_watcher_vanished, this, nullptr);
}

StatusNotifierItem::~StatusNotifierItem() {
    // The pending registration is cancelled first, so a late `on_registered` sees CANCELLED and
    // returns without touching this item.
    cancel_registration();
    // None of the callbacks runs once these return.
    if (watcher_ != 0) g_bus_unwatch_name(watcher_);
    if (owner_ != 0) g_bus_unown_name(owner_);
    if (registration_ != 0) g_dbus_connection_unregister_object(bus_.get(), registration_);
    g_variant_unref(icon_pixmaps_);
}

void StatusNotifierItem::set_icon(const platform::RgbaImage& icon) {
    // The old pixmaps are dropped and new ones built. `NewIcon` then tells hosts to read
    // `IconPixmap` again.
    g_variant_unref(icon_pixmaps_);
    icon_pixmaps_ = g_variant_ref_sink(icon_pixmaps(icon));
    emit("NewIcon");
}

void StatusNotifierItem::set_tooltip(std::string tooltip) {
    tooltip_ = std::move(tooltip);
    emit("NewToolTip");
}

// The protocol has no signal for this property; hosts read it on each click.
void StatusNotifierItem::set_item_is_menu(bool item_is_menu) {
    description_.item_is_menu = item_is_menu;
}

void StatusNotifierItem::emit(const char* signal) {
    // A null destination broadcasts the signal to every listener on the bus.
    g_dbus_connection_emit_signal(bus_.get(), nullptr, kObjectPath, kInterface, signal, nullptr,
                                  nullptr);
}

void StatusNotifierItem::on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* method, GVariant* parameters,
                                   GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    const std::string name = method;
    gint32 x = 0;
    gint32 y = 0;
    // Only `Activate` carries a point that is used; other methods keep x and y at 0 and are not
    // dispatched.
    if (name == "Activate") g_variant_get(parameters, "(ii)", &x, &y);
    // The host is answered first: the handler may take a while, or end the process.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // The host shows the menu itself (ContextMenu); middle clicks and scrolling mean nothing.
    if (name == "Activate" && self->handlers_.activate) {
        // Runs a copy, so the callable stays alive even if running it destroys this item and its
        // `handlers_`.
        const auto activate = self->handlers_.activate;
        activate(x, y);
    }
}

GVariant* StatusNotifierItem::on_property(GDBusConnection*, const gchar*, const gchar*,
                                          const gchar*, const gchar* property, GError** error,
                                          gpointer data) {
    const auto* self = static_cast<StatusNotifierItem*>(data);
    const std::string name = property;
    // The category, status and window id are fixed values. The named icons are empty, so the icon
    // comes only from `IconPixmap`.
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(self->description_.id.c_str());
    if (name == "Title") return g_variant_new_string(self->description_.title.c_str());
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    // Adds a reference for the reply, so the member keeps its own.
    if (name == "IconPixmap") return g_variant_ref(self->icon_pixmaps_);
    if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" ||
        name == "AttentionMovieName") {
        return g_variant_new_string("");
    }
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return no_pixmaps();
    if (name == "ToolTip") {
        // The ToolTip tuple is (icon name, pixmaps, title, text): only the title is filled, with
        // the tooltip.
        return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), self->tooltip_.c_str(), "");
    }
    if (name == "ItemIsMenu") return g_variant_new_boolean(self->description_.item_is_menu);
    if (name == "Menu") return g_variant_new_object_path(self->description_.menu_path.c_str());
    // Any name outside the list gets a D-Bus unknown-property error.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
}

const GDBusInterfaceVTable& StatusNotifierItem::vtable() {
    // No set-property handler: every property is read-only.
    static const GDBusInterfaceVTable table = {on_method, on_property, nullptr, {}};
    return table;
}

void StatusNotifierItem::on_name_acquired(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    self->name_acquired_ = true;
    self->try_register();
}

void StatusNotifierItem::on_name_lost(GDBusConnection*, const gchar*, gpointer data) {
    // Only the flag is cleared, so `try_register` stays idle until the name is acquired again.
    static_cast<StatusNotifierItem*>(data)->name_acquired_ = false;
}

void StatusNotifierItem::on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*,
                                             gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    self->watcher_present_ = true;
    self->try_register();
}

void StatusNotifierItem::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    // Also runs at start when no watcher exists. Any call still pending is cancelled, so a reply
    // from the old watcher cannot set `registered_`.
    self->watcher_present_ = false;
    self->cancel_registration();
    self->registered_ = false;
    if (self->handlers_.host_changed) self->handlers_.host_changed(false);
}

void StatusNotifierItem::try_register() {
    // Both the name and the watcher are needed. For example, when a watcher restarts, the vanish
    // clears the flag, and the reappearance sends a fresh registration.
    if (!name_acquired_ || !watcher_present_) return;
    // A new attempt cancels the previous one, so only the latest call's reply is acted on.
    cancel_registration();
    registered_ = false;
    registering_ = adopt(g_cancellable_new());
    g_dbus_connection_call(bus_.get(), kWatcherName, kWatcherPath, kWatcherInterface,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, registering_.get(), on_registered,
                           this);
}

void StatusNotifierItem::cancel_registration() {
    if (registering_) g_cancellable_cancel(registering_.get());
    registering_.reset();
}

void StatusNotifierItem::on_registered(GObject* source, GAsyncResult* result, gpointer data) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply =
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    // A cancelled call's item may be gone: nothing of it is touched.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    auto* self = static_cast<StatusNotifierItem*>(data);
    self->registering_.reset();
    // A failed or refused call leaves `registered_` false and calls no handler; a new watcher
    // appearance tries again.
    if (reply == nullptr) return;
    self->registered_ = true;
    if (self->handlers_.host_changed) self->handlers_.host_changed(true);
}

}  // namespace brindle::gtk
