// brindle-icon-pixels PNG SIDE OUT: writes the raw RGBA bytes of a square picture rendered at
// build time (8 bits a channel, not premultiplied, rows top to bottom) to OUT, which the build
// then compiles in. Prints the error and exits 1 when the picture is not SIDE × SIDE RGBA.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <charconv>
#include <iostream>
#include <string>
#include <string_view>

namespace {

int fail(std::string_view text) {
    std::cerr << "brindle-icon-pixels: " << text << '\n';
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return fail("usage: brindle-icon-pixels PNG SIDE OUT");
    const std::string_view side_text = argv[2];
    int side = 0;
    const char* side_end = side_text.data() + side_text.size();
    const auto parsed = std::from_chars(side_text.data(), side_end, side);
    if (parsed.ec != std::errc() || parsed.ptr != side_end || side <= 0)
        return fail("SIDE must be a positive number, not " + std::string(side_text));

    GError* error = nullptr;
    GdkPixbuf* picture = gdk_pixbuf_new_from_file(argv[1], &error);
    if (picture == nullptr) {
        std::string cause = error != nullptr ? error->message : "unknown error";
        g_clear_error(&error);
        return fail(std::string("read ") + argv[1] + ": " + cause);
    }
    if (gdk_pixbuf_get_width(picture) != side || gdk_pixbuf_get_height(picture) != side ||
        gdk_pixbuf_get_colorspace(picture) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(picture) != 8 || !gdk_pixbuf_get_has_alpha(picture) ||
        gdk_pixbuf_get_n_channels(picture) != 4) {
        g_object_unref(picture);
        return fail(std::string(argv[1]) + " is not a " + std::string(side_text) + " × " +
                    std::string(side_text) + " RGBA picture of 8 bits a channel");
    }

    // Rows may be padded in memory; the output has none.
    const std::size_t row_bytes = static_cast<std::size_t>(side) * 4;
    const std::size_t stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(picture));
    const guint8* rows = gdk_pixbuf_read_pixels(picture);
    std::string pixels;
    pixels.reserve(row_bytes * static_cast<std::size_t>(side));
    for (int y = 0; y < side; ++y) {
        const auto* row =
            reinterpret_cast<const char*>(rows + static_cast<std::size_t>(y) * stride);
        pixels.append(row, row_bytes);
    }
    g_object_unref(picture);

    if (!g_file_set_contents(argv[3], pixels.data(), static_cast<gssize>(pixels.size()), &error)) {
        std::string cause = error != nullptr ? error->message : "unknown error";
        g_clear_error(&error);
        return fail(std::string("write ") + argv[3] + ": " + cause);
    }
    return 0;
}
