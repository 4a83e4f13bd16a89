/*
 * Turns changes to the monitors, the screen's size or, on X11, the root window's work-area
 * property into calls of `changed`. Each signal or property event only calls `schedule`, which
 * arms at most one idle source, so a burst of changes ends in a single call on the next idle. The
 * destructor removes the filter, the signal targets and any pending idle, so no callback reaches a
 * destroyed watch.
 */
#include "gtk/monitor_watch.hpp"

#include <utility>

// Last: X11's macros (None, Status, ...) would collide with names above.
#include <gdk/gdkx.h>

namespace brindle::gtk {

MonitorWatch::MonitorWatch(std::function<void()> changed)
    : changed_(std::move(changed)),
      display_signals_(adopt(g_signal_group_new(GDK_TYPE_DISPLAY))),
      screen_signals_(adopt(g_signal_group_new(GDK_TYPE_SCREEN))) {
    GdkDisplay* display = gdk_display_get_default();
    // Without a default display nothing is watched and `root_` stays 0, so the destructor skips
    // removing the filter.
    if (display == nullptr) return;
    g_signal_group_connect(display_signals_.get(), "monitor-added", G_CALLBACK(on_monitor), this);
    g_signal_group_connect(display_signals_.get(), "monitor-removed", G_CALLBACK(on_monitor), this);
    g_signal_group_set_target(display_signals_.get(), display);
    GdkScreen* screen = gdk_display_get_default_screen(display);
    g_signal_group_connect(screen_signals_.get(), "size-changed", G_CALLBACK(on_screen), this);
    g_signal_group_connect(screen_signals_.get(), "monitors-changed", G_CALLBACK(on_screen), this);
    g_signal_group_set_target(screen_signals_.get(), screen);
    if (!GDK_IS_X11_DISPLAY(display)) return;
    // GTK tells no change of the work area: the root window's property is watched, adding
    // property changes to whatever GDK already selects there.
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    root_ = GDK_WINDOW_XID(gdk_screen_get_root_window(screen));
    work_area_atom_ = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WORKAREA");
    gdk_x11_display_error_trap_push(display);
    XWindowAttributes attributes{};
    // The mask GDK already selected is kept; replacing it would stop GDK's own root-window events.
    if (XGetWindowAttributes(x, root_, &attributes) != 0)
        XSelectInput(x, root_, attributes.your_event_mask | PropertyChangeMask);
    // A failed attribute query or select is ignored, and the filter is installed anyway.
    gdk_x11_display_error_trap_pop_ignored(display);
    gdk_window_add_filter(nullptr, on_root_event, this);
}

MonitorWatch::~MonitorWatch() {
    if (root_ != 0) gdk_window_remove_filter(nullptr, on_root_event, this);
    g_signal_group_set_target(display_signals_.get(), nullptr);
    g_signal_group_set_target(screen_signals_.get(), nullptr);
    if (idle_ != 0) g_source_remove(idle_);
}

void MonitorWatch::schedule() {
    // A nonzero `idle_` means a run is already pending, so duplicate changes collapse into it.
    if (idle_ == 0) idle_ = g_idle_add(on_idle, this);
}

void MonitorWatch::on_monitor(GdkDisplay*, GdkMonitor*, gpointer data) {
    static_cast<MonitorWatch*>(data)->schedule();
}

void MonitorWatch::on_screen(GdkScreen*, gpointer data) {
    static_cast<MonitorWatch*>(data)->schedule();
}

GdkFilterReturn MonitorWatch::on_root_event(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto& self = *static_cast<MonitorWatch*>(data);
    const auto* event = static_cast<const XEvent*>(xevent);
    // The filter sees events for every window, so the window and atom are both matched.
    if (event->type == PropertyNotify && event->xproperty.window == self.root_ &&
        event->xproperty.atom == self.work_area_atom_)
        self.schedule();
    return GDK_FILTER_CONTINUE;
}

gboolean MonitorWatch::on_idle(gpointer data) {
    auto& self = *static_cast<MonitorWatch*>(data);
    // Cleared before calling, so a change reported during `changed` arms a fresh run.
    self.idle_ = 0;
    if (self.changed_) self.changed_();
    return G_SOURCE_REMOVE;
}

}  // namespace brindle::gtk
