#pragma once

#include <optional>

#include "platform/desktop.hpp"

typedef struct _GdkMonitor GdkMonitor;
typedef struct _GdkScreen GdkScreen;

// Where the window may go on a monitor. GTK reports a secondary monitor's whole area as its work
// area wherever the window manager publishes only `_NET_WORKAREA`, one rectangle for the whole
// desktop (openbox, for one): a panel on that monitor is then inside the area the window is
// fitted to, and the window manager pushes the window off the panel and its foot off the screen.
namespace brindle::gtk {

// `reported` (GTK's work area of a monitor) within `desktop` (the desktop's work area), when
// there is one and the two meet; else `reported` as it is.
platform::LogicalRect within_desktop_work_area(const platform::LogicalRect& reported,
                                               std::optional<platform::LogicalRect> desktop);

// The current desktop's work area as the window manager publishes it (`_NET_WORKAREA`), in
// logical points; none when it publishes none or says it does not support it. Main thread.
std::optional<platform::LogicalRect> desktop_work_area(GdkScreen* screen);

// The work area of `monitor`: GTK's within the desktop's. Main thread.
platform::LogicalRect monitor_work_area(GdkMonitor* monitor);

// Whether `point` (in physical pixels or logical points, as it says) lies on one of the default
// display's monitors, not merely nearest to one: a place on a monitor that was switched off lies
// on none. Main thread.
bool on_a_monitor(const platform::ScreenPoint& point);

}  // namespace brindle::gtk
