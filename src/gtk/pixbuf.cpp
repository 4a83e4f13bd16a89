/*
 * Converts an RGBA image into a GdkPixbuf once its bytes exactly fill its size and both sides fit
 * the int parameters GdkPixbuf takes.
 */
#include "gtk/pixbuf.hpp"

#include <cstddef>

namespace brindle::gtk {

bool is_complete(const platform::RgbaImage& image) {
    if (image.width == 0 || image.height == 0) return false;
    // Both sides are 32-bit, so the product cannot wrap in 64 bits.
    const std::uint64_t bytes = std::uint64_t{image.width} * image.height * 4;
    // The bounds keep the int casts in pixbuf_of exact: a width of at most G_MAXINT / 4 keeps the
    // row stride, width × 4, within an int.
    return bytes == image.pixels.size() && image.width <= G_MAXINT / 4 && image.height <= G_MAXINT;
}

ObjectRef<GdkPixbuf> pixbuf_of(const platform::RgbaImage& image) {
    if (!is_complete(image)) return nullptr;
    // g_bytes_new copies the pixels, so the pixbuf does not depend on the image living on.
    g_autoptr(GBytes) bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
    return adopt(gdk_pixbuf_new_from_bytes(
        bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
        static_cast<int>(image.height), static_cast<int>(image.width * 4)));
}

}  // namespace brindle::gtk
