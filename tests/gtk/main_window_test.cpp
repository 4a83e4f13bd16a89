#include "gtk/main_window.hpp"

#include <gtest/gtest.h>
// After the test framework: X11 defines macros (None) that its names collide with.
#include <gdk/gdkx.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "gtk/gtk_support.hpp"
#include "manifest/embedded.hpp"
#include "platform/process.hpp"

namespace brindle::gtk {
namespace {

using namespace std::chrono_literals;
using testing::gtk::SharedDesktop;
using testing::gtk::spin_until;

std::string x_window_id(GtkWindow* window) {
    return std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window))));
}

std::string tool_output(const std::string& program, std::vector<std::string> args) {
    return testing::gtk::run(program, std::move(args)).output;
}

TEST(MainWindow, IsAHiddenFramelessPopoverUntilShown) {
    auto window = SharedDesktop::get().desktop().main_window();
    const std::string id = x_window_id(window->gtk_window());
    EXPECT_EQ(window->is_visible(), false);
    EXPECT_NE(tool_output("xwininfo", {"-id", id}).find("Map State: IsUnMapped"),
              std::string::npos);

    ASSERT_TRUE(window->set_position({40, 30}).has_value());
    ASSERT_TRUE(window->show().has_value());
    ASSERT_TRUE(
        spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window->gtk_window())); }));
    testing::gtk::spin_for(300ms);
    EXPECT_EQ(window->is_visible(), true);
    EXPECT_EQ(window->scale_factor(), 1.0);
    auto size = window->outer_size();
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 510u);
    EXPECT_EQ(size->height, 920u);

    const std::string info = tool_output("xwininfo", {"-id", id});
    EXPECT_NE(info.find("Depth: 32"), std::string::npos) << info;
    EXPECT_NE(info.find("Map State: IsViewable"), std::string::npos) << info;
    const std::string props = tool_output(
        "xprop", {"-id", id, "_NET_WM_STATE", "_MOTIF_WM_HINTS", "WM_NORMAL_HINTS", "WM_NAME"});
    EXPECT_NE(props.find("_NET_WM_STATE_ABOVE"), std::string::npos) << props;
    EXPECT_NE(props.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << props;
    EXPECT_NE(props.find("_NET_WM_STATE_SKIP_PAGER"), std::string::npos) << props;
    // Motif hints: flags 0x2 (decorations given), decorations 0.
    EXPECT_NE(props.find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, 0x0"), std::string::npos)
        << props;
    EXPECT_NE(props.find("program specified minimum size: 510 by 920"), std::string::npos) << props;
    EXPECT_NE(props.find("program specified maximum size: 510 by 920"), std::string::npos) << props;
    EXPECT_NE(props.find("WM_NAME(STRING) = \"Brindle\""), std::string::npos) << props;
    // The default window icon, pixel for pixel.
    GdkPixbuf* icon = gtk_window_get_icon(window->gtk_window());
    ASSERT_NE(icon, nullptr);
    const auto& expected = SharedDesktop::get().desktop().options().context->default_window_icon;
    EXPECT_EQ(gdk_pixbuf_get_width(icon), 32);
    EXPECT_EQ(gdk_pixbuf_get_height(icon), 32);
    guint icon_size = 0;
    const guint8* icon_pixels = gdk_pixbuf_get_pixels_with_length(icon, &icon_size);
    EXPECT_EQ(std::vector<unsigned char>(icon_pixels, icon_pixels + icon_size), expected.pixels);

    ASSERT_TRUE(window->hide().has_value());
    EXPECT_EQ(window->is_visible(), false);
}

// A page whose header is the drag region, with a block of its own inside, that records what
// it posts to the native side.
const std::vector<std::pair<std::string, std::string>>& region_page() {
    static const std::vector<std::pair<std::string, std::string>> page = {
        {"index.html",
         "<!doctype html><html><head><meta charset=\"utf-8\"><style>"
         "body { margin: 0; } header { height: 60px; }"
         "#inside { width: 100px; height: 40px; }</style></head>"
         "<body><header data-drag-region=\"true\"><div id=\"inside\"></div></header>"
         "<script>window.__posted = [];"
         "const handler = window.webkit.messageHandlers.brindle;"
         "const post = handler.postMessage.bind(handler);"
         "handler.postMessage = (m) => { window.__posted.push(m.cmd); return post(m); };"
         "</script></body></html>"},
    };
    return page;
}

// Only a press of the user's own, on the region itself, asks for a move.
TEST(MainWindow, OnlyTheUsersPressOnTheRegionItselfDrags) {
    testing::TempDir dist;
    testing::TempDir data;
    DesktopOptions options;
    options.context = testing::gtk::context_of(dist.path(), region_page());
    options.data_dir = data.path();
    auto desktop = GtkDesktop::create(std::move(options));
    auto window = desktop->main_window();
    ASSERT_TRUE(testing::gtk::wait_loaded(window->web_view()));
    ASSERT_TRUE(window->set_position({40, 30}).has_value());
    ASSERT_TRUE(window->show().has_value());
    ASSERT_TRUE(
        spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window->gtk_window())); }));
    testing::gtk::spin_for(500ms);
    const auto posted = [&] { return testing::gtk::eval(window->web_view(), "return __posted;"); };
    const auto click = [&](int x, int y) {
        EXPECT_EQ(testing::gtk::run("xdotool", {"mousemove", std::to_string(40 + x),
                                                std::to_string(30 + y), "click", "1"})
                      .status,
                  0);
        testing::gtk::spin_for(700ms);
    };

    // A script's presses and double clicks, on the region itself.
    testing::gtk::eval(window->web_view(),
                       "const header = document.querySelector('header');"
                       "for (const type of ['mousedown', 'mouseup', 'click', 'dblclick'])"
                       "  header.dispatchEvent(new MouseEvent(type, {bubbles: true, button: 0,"
                       "    detail: type === 'dblclick' ? 2 : 1}));"
                       "return null;");
    testing::gtk::spin_for(300ms);
    EXPECT_EQ(posted(), testing::gtk::Json::array());
    // The user's press inside the region's block, then on the region.
    click(50, 20);
    EXPECT_EQ(posted(), testing::gtk::Json::array());
    click(300, 30);
    EXPECT_EQ(posted(), testing::gtk::Json::array({"platform.window.startDragging"}));
    desktop->close();
}

// The window over the embedded page, composited, saved for a person to look at.
TEST(MainWindowSnapshot, ShownWindowOverTheDesktop) {
    platform::ProcessRequest compositor;
    compositor.program = "xcompmgr";
    compositor.detached = true;
    ASSERT_TRUE(platform::run_process(compositor).has_value());
    testing::gtk::spin_for(500ms);

    testing::TempDir data;
    DesktopOptions options;
    options.context = std::make_shared<const manifest::AppContext>(
        manifest::build_app_context(manifest::embedded_assets()));
    options.data_dir = data.path();
    auto desktop = GtkDesktop::create(std::move(options));
    auto window = desktop->main_window();
    ASSERT_TRUE(testing::gtk::wait_loaded(window->web_view()));
    ASSERT_TRUE(window->set_position({100, 50}).has_value());
    ASSERT_TRUE(window->show().has_value());
    ASSERT_TRUE(
        spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window->gtk_window())); }));
    testing::gtk::spin_for(2500ms);

    int x = 0;
    int y = 0;
    gtk_window_get_position(window->gtk_window(), &x, &y);
    // The window with a margin of the desktop around it.
    g_autoptr(GdkPixbuf) shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x - 40,
                                                           y - 40, 510 + 80, 920 + 80);
    ASSERT_NE(shot, nullptr);
    std::filesystem::create_directories(std::filesystem::path(BRINDLE_GTK_SNAPSHOT).parent_path());
    g_autoptr(GError) error = nullptr;
    ASSERT_TRUE(gdk_pixbuf_save(shot, BRINDLE_GTK_SNAPSHOT, "png", &error, nullptr))
        << (error ? error->message : "");
    // A pixel inside the window where the page draws nothing shows the desktop behind it, as the
    // margin does: transparent, not black.
    const auto pixel = [&](int px, int py) {
        const guchar* p = gdk_pixbuf_read_pixels(shot) + py * gdk_pixbuf_get_rowstride(shot) +
                          px * gdk_pixbuf_get_n_channels(shot);
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(pixel(40 + 509, 40 + 919), pixel(10, 10));
    desktop->close();
}

}  // namespace
}  // namespace brindle::gtk
