#pragma once

#include <gtk/gtk.h>

#include "gtk/color_scheme.hpp"
#include "platform/desktop.hpp"

// The drawing of the window's chrome: its rounded outline and the header material behind the page.
namespace brindle::gtk {

// Adds the outline of a `width` × `height` rectangle at the origin, its corners rounded to
// `radius` (a radius above half the shorter side is reduced to it), as a new sub-path.
void rounded_rect_path(cairo_t* cr, double width, double height, double radius);

// The pixels inside that outline, for the window's bounding and input shapes. Never null.
cairo_region_t* rounded_region(int width, int height, double radius);

// The header material, in the appearance's colours: almost opaque over a compositor, so that
// the desktop barely shows through, and opaque without one (transparent pixels would be black).
// The page's translucent background tints over it.
platform::Rgba material_color(Appearance appearance, bool composited);

}  // namespace brindle::gtk
