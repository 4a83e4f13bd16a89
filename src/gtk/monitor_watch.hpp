#pragma once

#include <gdk/gdk.h>

#include <functional>

#include "gtk/gobject.hpp"

namespace brindle::gtk {

// Tells when the monitors of the default display change (one added or removed, the screen's size
// or layout changed) or the desktop's work area does (`_NET_WORKAREA` on the root window, which a
// window manager rewrites when a panel comes, goes or moves). A burst of changes is told once,
// from an idle of the default main context. Main thread only.
class MonitorWatch {
  public:
    explicit MonitorWatch(std::function<void()> changed);
    ~MonitorWatch();
    MonitorWatch(const MonitorWatch&) = delete;
    MonitorWatch& operator=(const MonitorWatch&) = delete;

  private:
    void schedule();
    static void on_monitor(GdkDisplay*, GdkMonitor*, gpointer data);
    static void on_screen(GdkScreen*, gpointer data);
    static GdkFilterReturn on_root_event(GdkXEvent* xevent, GdkEvent*, gpointer data);
    static gboolean on_idle(gpointer data);

    std::function<void()> changed_;
    ObjectRef<GSignalGroup> display_signals_;
    ObjectRef<GSignalGroup> screen_signals_;
    // The work area's property on the root window, when the display is an X11 one.
    unsigned long root_ = 0;
    unsigned long work_area_atom_ = 0;
    guint idle_ = 0;
};

}  // namespace brindle::gtk
