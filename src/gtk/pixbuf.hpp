#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "gtk/gobject.hpp"
#include "platform/desktop.hpp"

namespace brindle::gtk {

// A pixbuf holding its own copy of the image's pixels; null when the pixels do not fill the
// width and height given.
ObjectRef<GdkPixbuf> pixbuf_of(const platform::RgbaImage& image);

// Whether the image's pixels are exactly width × height × 4 bytes, and it has some.
bool is_complete(const platform::RgbaImage& image);

}  // namespace brindle::gtk
