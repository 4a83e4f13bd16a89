#include "gtk/work_area.hpp"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <algorithm>

namespace brindle::gtk {

using platform::LogicalRect;

LogicalRect within_desktop_work_area(const LogicalRect& reported,
                                     std::optional<LogicalRect> desktop) {
    if (!desktop) return reported;
    const double left = std::max(reported.x, desktop->x);
    const double top = std::max(reported.y, desktop->y);
    const double right = std::min(reported.x + reported.width, desktop->x + desktop->width);
    const double bottom = std::min(reported.y + reported.height, desktop->y + desktop->height);
    // A desktop area beside the monitor says nothing about it.
    if (right <= left || bottom <= top) return reported;
    return {left, top, right - left, bottom - top};
}

std::optional<LogicalRect> desktop_work_area(GdkScreen* screen) {
    if (screen == nullptr || !GDK_IS_X11_SCREEN(screen)) return std::nullopt;
    // As GTK itself has it for the primary monitor: only a window manager that says it keeps
    // the property is believed, since one that went may have left it behind.
    GdkAtom name = gdk_atom_intern_static_string("_NET_WORKAREA");
    if (!gdk_x11_screen_supports_net_wm_hint(screen, name)) return std::nullopt;
    GdkWindow* root = gdk_screen_get_root_window(screen);
    GdkAtom type{};
    int format = 0;
    int length = 0;
    guchar* data = nullptr;
    const bool read = gdk_property_get(root, name, gdk_atom_intern_static_string("CARDINAL"), 0,
                                       G_MAXLONG, FALSE, &type, &format, &length, &data);
    std::optional<LogicalRect> area;
    // Four numbers per desktop (x, y, width, height), which Xlib hands out as longs.
    const auto desktop = static_cast<long>(gdk_x11_screen_get_current_desktop(screen));
    const long numbers = read && format == 32 ? length / static_cast<long>(sizeof(long)) : 0;
    if (desktop >= 0 && (desktop + 1) * 4 <= numbers) {
        const auto* value = reinterpret_cast<const long*>(data) + desktop * 4;
        // In device pixels; GTK's monitors are in its own, the window scale's.
        const double scale = std::max(gdk_window_get_scale_factor(root), 1);
        if (value[2] > 0 && value[3] > 0)
            area = LogicalRect{
                static_cast<double>(value[0]) / scale, static_cast<double>(value[1]) / scale,
                static_cast<double>(value[2]) / scale, static_cast<double>(value[3]) / scale};
    }
    g_free(data);
    return area;
}

LogicalRect monitor_work_area(GdkMonitor* monitor) {
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    const LogicalRect reported{static_cast<double>(area.x), static_cast<double>(area.y),
                               static_cast<double>(area.width), static_cast<double>(area.height)};
    return within_desktop_work_area(
        reported,
        desktop_work_area(gdk_display_get_default_screen(gdk_monitor_get_display(monitor))));
}

bool on_a_monitor(const platform::ScreenPoint& point) {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return false;
    // GTK's monitors are in its own pixels, the window scale's.
    const double scale =
        point.unit == platform::Unit::Physical
            ? std::max(gdk_window_get_scale_factor(gdk_get_default_root_window()), 1)
            : 1.0;
    const double x = point.x / scale;
    const double y = point.y / scale;
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
        GdkRectangle area{};
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
        if (x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height)
            return true;
    }
    return false;
}

}  // namespace brindle::gtk
