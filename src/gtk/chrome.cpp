#include "gtk/chrome.hpp"

#include <algorithm>
#include <cmath>

namespace brindle::gtk {

void rounded_rect_path(cairo_t* cr, double width, double height, double radius) {
    const double r = std::clamp(radius, 0.0, std::min(width, height) / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, width - r, r, r, -M_PI / 2, 0);
    cairo_arc(cr, width - r, height - r, r, 0, M_PI / 2);
    cairo_arc(cr, r, height - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

cairo_region_t* rounded_region(int width, int height, double radius) {
    cairo_surface_t* mask =
        cairo_image_surface_create(CAIRO_FORMAT_A1, std::max(width, 1), std::max(height, 1));
    cairo_t* cr = cairo_create(mask);
    // No antialiasing: a pixel is inside the shape or not.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    rounded_rect_path(cr, width, height, radius);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_region_t* region = gdk_cairo_region_create_from_surface(mask);
    cairo_surface_destroy(mask);
    return region;
}

platform::Rgba material_color(Appearance appearance, bool composited) {
    const std::uint8_t alpha = composited ? 245 : 255;
    // A shade lighter than the dark page background and a shade darker than the light one, as
    // a header bar sits beside the content it heads.
    if (appearance == Appearance::Dark) return {38, 38, 41, alpha};
    return {232, 232, 235, alpha};
}

}  // namespace brindle::gtk
