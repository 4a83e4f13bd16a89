#include "gtk/main_window.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <utility>

#include "gtk/chrome.hpp"
#include "gtk/gtk_desktop.hpp"
#include "gtk/pixbuf.hpp"
#include "gtk/texts.hpp"
// Last: X11's macros (None, Status, ...) would collide with names above.
#include <gdk/gdkx.h>

namespace brindle::gtk {

namespace {

using namespace std::chrono_literals;
using platform::Outcome;
using platform::Rgba;
using platform::WindowEvent;

constexpr auto kWindowCallTimeout = 5s;
// How often a focus lent to a grab is looked at.
constexpr guint kLentFocusCheckMs = 100;

GdkRGBA to_gdk(Rgba color) {
    return GdkRGBA{color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0};
}

// The window's one child, around the web view: it asks for exactly the size the window is to
// have. GTK gives a window the user cannot resize its content's natural size, held to the
// monitor's work area, with that as both its smallest and largest size; the web view's natural
// height is its page's, which is never less than the height the page was last laid out at, so
// the window would keep that height, or the whole work area, whatever size was asked for.
struct SizedBin {
    GtkBin parent;
    // Its smallest size (the window's, where the user can resize it) and the one it asks for.
    std::array<int, 2> minimum;
    std::array<int, 2> natural;
};

struct SizedBinClass {
    GtkBinClass parent_class;
};

GType sized_bin_get_type();

G_DEFINE_TYPE(SizedBin, sized_bin, GTK_TYPE_BIN)

SizedBin* sized_bin_of(GtkWidget* widget) {
    return G_TYPE_CHECK_INSTANCE_CAST(widget, sized_bin_get_type(), SizedBin);
}

void sized_bin_init(SizedBin* self) {
    gtk_widget_set_has_window(GTK_WIDGET(self), FALSE);
    self->minimum = {1, 1};
    self->natural = {1, 1};
}

// The child is measured too, as GTK requires before it is given its allocation.
void sized_bin_child_width(GtkWidget* widget) {
    int minimum = 0;
    int natural = 0;
    if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget)))
        gtk_widget_get_preferred_width(child, &minimum, &natural);
}

void sized_bin_child_height(GtkWidget* widget) {
    int minimum = 0;
    int natural = 0;
    if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget)))
        gtk_widget_get_preferred_height(child, &minimum, &natural);
}

void sized_bin_width(GtkWidget* widget, int* minimum, int* natural) {
    sized_bin_child_width(widget);
    *minimum = sized_bin_of(widget)->minimum[0];
    *natural = sized_bin_of(widget)->natural[0];
}

void sized_bin_height(GtkWidget* widget, int* minimum, int* natural) {
    sized_bin_child_height(widget);
    *minimum = sized_bin_of(widget)->minimum[1];
    *natural = sized_bin_of(widget)->natural[1];
}

void sized_bin_width_for_height(GtkWidget* widget, int, int* minimum, int* natural) {
    sized_bin_width(widget, minimum, natural);
}

void sized_bin_height_for_width(GtkWidget* widget, int, int* minimum, int* natural) {
    sized_bin_height(widget, minimum, natural);
}

void sized_bin_allocate(GtkWidget* widget, GtkAllocation* allocation) {
    gtk_widget_set_allocation(widget, allocation);
    if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget))) {
        if (gtk_widget_get_visible(child)) gtk_widget_size_allocate(child, allocation);
    }
}

void sized_bin_class_init(SizedBinClass* klass) {
    GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
    widget->get_preferred_width = sized_bin_width;
    widget->get_preferred_height = sized_bin_height;
    widget->get_preferred_width_for_height = sized_bin_width_for_height;
    widget->get_preferred_height_for_width = sized_bin_height_for_width;
    widget->size_allocate = sized_bin_allocate;
}

void sized_bin_set(GtkWidget* widget, std::array<int, 2> minimum, std::array<int, 2> natural) {
    SizedBin* self = sized_bin_of(widget);
    if (self->minimum == minimum && self->natural == natural) return;
    self->minimum = minimum;
    self->natural = natural;
    gtk_widget_queue_resize(widget);
}

}  // namespace

std::shared_ptr<GtkMainWindow> GtkMainWindow::create(std::weak_ptr<GtkDesktop> desktop,
                                                     const manifest::WindowManifest& manifest,
                                                     const platform::RgbaImage& default_icon,
                                                     WebKitWebView* view, std::string start_url) {
    const GdkRGBA clear = to_gdk(manifest.background_color);
    webkit_web_view_set_background_color(view, &clear);
    GtkWidget* bin = GTK_WIDGET(g_object_new(sized_bin_get_type(), nullptr));

    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // The visual cannot change once the window is realized, so it is chosen first.
    if (manifest.transparent) {
        GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window)));
        if (rgba != nullptr) gtk_widget_set_visual(GTK_WIDGET(window), rgba);
        gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
    }
    gtk_window_set_title(window, manifest.title.c_str());
    if (auto icon = pixbuf_of(default_icon)) gtk_window_set_icon(window, icon.get());
    gtk_window_set_decorated(window, manifest.decorations ? TRUE : FALSE);
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(manifest.min_width);
    hints.min_height = static_cast<int>(manifest.min_height);
    hints.max_width = static_cast<int>(manifest.max_width);
    hints.max_height = static_cast<int>(manifest.max_height);
    // A window the user cannot resize is held by GTK at exactly its size, unless a largest size
    // is given.
    gtk_window_set_geometry_hints(
        window, nullptr, &hints,
        static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE |
                                    (manifest.resizable ? GDK_HINT_MAX_SIZE : 0)));
    // No default size: GTK holds a window the user cannot resize at least at it, whatever is
    // asked later; the window's one child gives its size instead.
    gtk_window_set_resizable(window, manifest.resizable ? TRUE : FALSE);
    gtk_window_set_keep_above(window, manifest.always_on_top ? TRUE : FALSE);
    gtk_window_set_skip_taskbar_hint(window, manifest.skip_taskbar ? TRUE : FALSE);
    gtk_window_set_skip_pager_hint(window, manifest.skip_taskbar ? TRUE : FALSE);
    gtk_window_set_accept_focus(window, manifest.focusable ? TRUE : FALSE);
    gtk_window_set_focus_on_map(window, manifest.focused ? TRUE : FALSE);
    gtk_container_add(GTK_CONTAINER(bin), GTK_WIDGET(view));
    gtk_container_add(GTK_CONTAINER(window), bin);
    gtk_widget_show(GTK_WIDGET(view));
    gtk_widget_show(bin);

    auto self = std::make_shared<GtkMainWindow>(std::move(desktop), window, view);
    self->bin_ = bin;
    self->resizable_ = manifest.resizable;
    self->background_ = manifest.background_color;
    self->min_size_ = {manifest.min_width, manifest.min_height};
    self->max_size_ = {manifest.max_width, manifest.max_height};
    self->apply_size({static_cast<int>(manifest.width), static_cast<int>(manifest.height)});
    // Realized now, hidden: the window exists on the display and can be placed before its first
    // show.
    gtk_widget_realize(GTK_WIDGET(window));
    self->start_url_ = std::move(start_url);
    return self;
}

GtkMainWindow::GtkMainWindow(std::weak_ptr<GtkDesktop> desktop, GtkWindow* window,
                             WebKitWebView* view)
    : desktop_(std::move(desktop)),
      window_(window),
      view_(view),
      signals_(adopt(g_signal_group_new(GTK_TYPE_WINDOW))),
      view_signals_(adopt(g_signal_group_new(WEBKIT_TYPE_WEB_VIEW))),
      screen_signals_(adopt(g_signal_group_new(GDK_TYPE_SCREEN))) {
    // The material and WebKit's `prefers-color-scheme` follow the system's appearance.
    color_scheme_ = std::make_unique<ColorScheme>([this](Appearance) {
        if (material_ && window_ != nullptr) gtk_widget_queue_draw(GTK_WIDGET(window_));
    });
    GSignalGroup* group = signals_.get();
    g_signal_group_connect(group, "draw", G_CALLBACK(on_draw), this);
    g_signal_group_connect_after(group, "draw", G_CALLBACK(on_draw_after), this);
    g_signal_group_connect(group, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_group_connect(group, "focus-in-event", G_CALLBACK(on_focus_in), this);
    g_signal_group_connect(group, "focus-out-event", G_CALLBACK(on_focus_out), this);
    g_signal_group_connect(group, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_group_connect(group, "notify::scale-factor", G_CALLBACK(on_scale_changed), this);
    g_signal_group_connect(group, "size-allocate", G_CALLBACK(on_size_allocate), this);
    g_signal_group_set_target(group, window);
    g_signal_group_connect(view_signals_.get(), "web-process-terminated",
                           G_CALLBACK(on_web_process_terminated), this);
    g_signal_group_set_target(view_signals_.get(), view);
    g_signal_group_connect(screen_signals_.get(), "composited-changed",
                           G_CALLBACK(on_composited_changed), this);
    g_signal_group_set_target(screen_signals_.get(), gtk_widget_get_screen(GTK_WIDGET(window)));
    monitors_ = std::make_unique<MonitorWatch>([this] {
        if (window_ != nullptr) report(WindowEvent::Kind::MonitorsChanged, nullptr);
    });
}

GtkMainWindow::~GtkMainWindow() {
    if (lent_focus_timer_ != 0) g_source_remove(lent_focus_timer_);
}

void GtkMainWindow::forget() {
    if (lent_focus_timer_ != 0) g_source_remove(lent_focus_timer_);
    lent_focus_timer_ = 0;
    g_signal_group_set_target(signals_.get(), nullptr);
    g_signal_group_set_target(view_signals_.get(), nullptr);
    g_signal_group_set_target(screen_signals_.get(), nullptr);
    color_scheme_.reset();
    monitors_.reset();
    window_ = nullptr;
    view_ = nullptr;
}

void GtkMainWindow::report(WindowEvent::Kind kind, bool* prevent_close) {
    if (auto desktop = desktop_.lock()) desktop->report_window_event(kind, prevent_close);
}

gboolean GtkMainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    bool prevent = false;
    static_cast<GtkMainWindow*>(data)->report(WindowEvent::Kind::CloseRequested, &prevent);
    return prevent ? TRUE : FALSE;
}

gboolean GtkMainWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    auto& self = *static_cast<GtkMainWindow*>(data);
    self.moving_ = false;
    self.focus_to_come_ = false;
    if (self.lent_focus_timer_ != 0) g_source_remove(self.lent_focus_timer_);
    self.lent_focus_timer_ = 0;
    self.report(WindowEvent::Kind::Focused, nullptr);
    return FALSE;
}

// A window manager moving the window grabs the keyboard, which takes the focus away until the
// move ends and gives it back; that loss is not the user leaving the window, and reported it
// would hide the window under the pointer.
gboolean GtkMainWindow::on_focus_out(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto& self = *static_cast<GtkMainWindow*>(data);
    // The focus a hide took: the window is hidden already, or shown again since. Reported, its
    // blur check could find the window shown again before the window manager has focused it,
    // and hide it.
    if (!gtk_widget_get_visible(widget) || self.focus_to_come_) return FALSE;
    if (self.moving_) {
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
        GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
        GdkModifierType state{};
        if (pointer != nullptr)
            gdk_device_get_state(pointer, gtk_widget_get_window(widget), nullptr, &state);
        if ((state & GDK_BUTTON1_MASK) != 0) return FALSE;
        self.moving_ = false;
    }
    // A menu grabs the keyboard, which GTK reports as a focus loss while the display's focus
    // stays with this window: the status item's own menu (a right click, from a panel or from
    // the tray icon) is not the user leaving the window. The window hides once the focus goes to
    // another window instead of coming back.
    if (self.holds_input_focus()) {
        self.watch_lent_focus();
        return FALSE;
    }
    self.report(WindowEvent::Kind::Unfocused, nullptr);
    return FALSE;
}

bool GtkMainWindow::holds_input_focus() const {
    GdkWindow* native = window_ != nullptr ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
    if (native == nullptr || !GDK_IS_X11_WINDOW(native)) return false;
    GdkDisplay* display = gdk_window_get_display(native);
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    const ::Window own = GDK_WINDOW_XID(native);
    gdk_x11_display_error_trap_push(display);
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    // GDK gives a window's focus to a child window of its own: the focus's ancestors are looked
    // at up to the root. None and PointerRoot (0 and 1) are no window's.
    bool held = false;
    for (::Window at = focus; at > 1 && !held;) {
        held = at == own;
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(x, at, &root, &parent, &children, &count) == 0) break;
        if (children != nullptr) XFree(children);
        at = at == root ? 0 : parent;
    }
    gdk_x11_display_error_trap_pop_ignored(display);
    return held;
}

void GtkMainWindow::watch_lent_focus() {
    if (lent_focus_timer_ == 0)
        lent_focus_timer_ = g_timeout_add(kLentFocusCheckMs, on_lent_focus_check, this);
}

gboolean GtkMainWindow::on_lent_focus_check(gpointer data) {
    auto& self = *static_cast<GtkMainWindow*>(data);
    GtkWidget* widget = self.window_ != nullptr ? GTK_WIDGET(self.window_) : nullptr;
    // Hidden (and perhaps shown again since), or the focus came back: nothing more to watch.
    if (widget == nullptr || !gtk_widget_get_visible(widget) || self.focus_to_come_ ||
        gtk_window_is_active(self.window_)) {
        self.lent_focus_timer_ = 0;
        return G_SOURCE_REMOVE;
    }
    if (self.holds_input_focus()) return G_SOURCE_CONTINUE;
    self.lent_focus_timer_ = 0;
    self.report(WindowEvent::Kind::Unfocused, nullptr);
    return G_SOURCE_REMOVE;
}

gboolean GtkMainWindow::on_configure(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<GtkMainWindow*>(data)->report(WindowEvent::Kind::Moved, nullptr);
    return FALSE;
}

void GtkMainWindow::on_scale_changed(GObject*, GParamSpec*, gpointer data) {
    static_cast<GtkMainWindow*>(data)->report(WindowEvent::Kind::ScaleChanged, nullptr);
}

// Before the children draw: the window's own background, painted over whatever was there (so a
// transparent colour leaves the pixels transparent), then the material, then the clip to the
// rounded corners that the page draws inside.
gboolean GtkMainWindow::on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto& self = *static_cast<GtkMainWindow*>(data);
    const Rgba color = self.background_;
    cairo_save(cr);
    cairo_set_source_rgba(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0,
                          color.alpha / 255.0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);

    const double width = gtk_widget_get_allocated_width(widget);
    const double height = gtk_widget_get_allocated_height(widget);
    if (self.material_) {
        const Rgba material = material_color(self.color_scheme_->current(), self.composited());
        cairo_save(cr);
        rounded_rect_path(cr, width, height, self.material_radius_);
        cairo_set_source_rgba(cr, material.red / 255.0, material.green / 255.0,
                              material.blue / 255.0, material.alpha / 255.0);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    if (self.corner_radius_ > 0) {
        // Left in place for the children: the default handler draws them after this one.
        cairo_new_path(cr);
        rounded_rect_path(cr, width, height, self.corner_radius_);
        cairo_clip(cr);
    }
    return FALSE;
}

// After the children: the web view does not keep to the clip it is given, so whatever it drew
// outside the rounded corners is made transparent again.
gboolean GtkMainWindow::on_draw_after(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto& self = *static_cast<GtkMainWindow*>(data);
    if (self.corner_radius_ <= 0) return FALSE;
    const double width = gtk_widget_get_allocated_width(widget);
    const double height = gtk_widget_get_allocated_height(widget);
    cairo_save(cr);
    cairo_reset_clip(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, width, height);
    rounded_rect_path(cr, width, height, self.corner_radius_);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr);
    cairo_restore(cr);
    return FALSE;
}

void GtkMainWindow::on_size_allocate(GtkWidget*, GdkRectangle*, gpointer data) {
    static_cast<GtkMainWindow*>(data)->update_shape();
}

void GtkMainWindow::on_composited_changed(GdkScreen*, gpointer data) {
    auto& self = *static_cast<GtkMainWindow*>(data);
    self.update_shape();
    if (self.window_ != nullptr) gtk_widget_queue_draw(GTK_WIDGET(self.window_));
}

void GtkMainWindow::load_start_page() {
    started_ = true;
    if (view_ != nullptr) webkit_web_view_load_uri(view_, start_url_.c_str());
}

// A page whose web process crashed or was killed is blank until it is loaded again.
void GtkMainWindow::on_web_process_terminated(WebKitWebView* view,
                                              WebKitWebProcessTerminationReason, gpointer data) {
    auto& self = *static_cast<GtkMainWindow*>(data);
    if (self.started_) webkit_web_view_load_uri(view, self.start_url_.c_str());
}

bool GtkMainWindow::composited() const {
    return window_ != nullptr &&
           gdk_screen_is_composited(gtk_widget_get_screen(GTK_WIDGET(window_))) != FALSE;
}

void GtkMainWindow::update_shape() {
    if (window_ == nullptr || corner_radius_ <= 0) return;
    GtkWidget* widget = GTK_WIDGET(window_);
    if (composited()) {
        gtk_widget_shape_combine_region(widget, nullptr);
        gtk_widget_input_shape_combine_region(widget, nullptr);
        return;
    }
    cairo_region_t* shape = rounded_region(gtk_widget_get_allocated_width(widget),
                                           gtk_widget_get_allocated_height(widget), corner_radius_);
    gtk_widget_shape_combine_region(widget, shape);
    gtk_widget_input_shape_combine_region(widget, shape);
    cairo_region_destroy(shape);
}

template <typename Fn>
auto GtkMainWindow::on_main(Fn fn) -> std::invoke_result_t<Fn&> {
    using R = std::invoke_result_t<Fn&>;
    auto desktop = desktop_.lock();
    if (!desktop) return R(std::unexpect, std::string(kWindowGoneText));
    auto outcome = platform::AppHandle(desktop, nullptr)
                       .run_on_main_sync(
                           [this, fn = std::move(fn)]() mutable -> R {
                               if (window_ == nullptr) {
                                   return R(std::unexpect, std::string(kWindowGoneText));
                               }
                               return fn();
                           },
                           kWindowCallTimeout);
    if (!outcome) return R(std::unexpect, outcome.error());
    return std::move(*outcome);
}

Outcome<void> GtkMainWindow::show() {
    return on_main([this]() -> Outcome<void> {
        if (!gtk_widget_get_visible(GTK_WIDGET(window_))) focus_to_come_ = true;
        gtk_widget_show(GTK_WIDGET(window_));
        return {};
    });
}

Outcome<void> GtkMainWindow::hide() {
    return on_main([this]() -> Outcome<void> {
        gtk_widget_hide(GTK_WIDGET(window_));
        return {};
    });
}

Outcome<void> GtkMainWindow::unminimize() {
    return on_main([this]() -> Outcome<void> {
        gtk_window_deiconify(window_);
        return {};
    });
}

Outcome<void> GtkMainWindow::set_focus() {
    return on_main([this]() -> Outcome<void> {
        // A window manager that prevents focus stealing refuses a present without a time, and
        // then the window would never lose the focus it never had.
        GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
        if (native != nullptr && GDK_IS_X11_WINDOW(native)) {
            gtk_window_present_with_time(window_, gdk_x11_get_server_time(native));
        } else {
            gtk_window_present(window_);
        }
        return {};
    });
}

Outcome<bool> GtkMainWindow::is_visible() {
    return on_main(
        [this]() -> Outcome<bool> { return gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE; });
}

Outcome<bool> GtkMainWindow::is_focused() {
    // GTK keeps a hidden window active until the loss reaches it.
    return on_main([this]() -> Outcome<bool> {
        return gtk_widget_get_visible(GTK_WIDGET(window_)) && !focus_to_come_ &&
               gtk_window_is_active(window_) != FALSE;
    });
}

Outcome<platform::PhysicalSize> GtkMainWindow::outer_size() {
    return on_main([this]() -> Outcome<platform::PhysicalSize> {
        // The window has no frame, so its outer size is its content's.
        int width = 0;
        int height = 0;
        gtk_window_get_size(window_, &width, &height);
        const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
        return platform::PhysicalSize{static_cast<std::uint32_t>(std::max(width, 0) * scale),
                                      static_cast<std::uint32_t>(std::max(height, 0) * scale)};
    });
}

Outcome<double> GtkMainWindow::scale_factor() {
    return on_main([this]() -> Outcome<double> {
        return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
    });
}

Outcome<void> GtkMainWindow::set_position(platform::LogicalPosition position) {
    return on_main([this, position]() -> Outcome<void> {
        // GTK places windows in logical points on X11.
        const int x = static_cast<int>(std::lround(position.x));
        const int y = static_cast<int>(std::lround(position.y));
        gtk_window_move(window_, x, y);
        // GTK drops a move to the place it last asked for, even when the window manager has
        // moved the window since (a drag): the window itself is moved as well.
        if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_)))
            gdk_window_move(native, x, y);
        return {};
    });
}

Outcome<void> GtkMainWindow::set_size(platform::LogicalSize size) {
    return on_main([this, size]() -> Outcome<void> {
        const auto within = [](double value, double low, double high) {
            return static_cast<int>(std::lround(std::max(std::min(value, high), low)));
        };
        apply_size({within(size.width, min_size_.width, max_size_.width),
                    within(size.height, min_size_.height, max_size_.height)});
        return {};
    });
}

void GtkMainWindow::apply_size(std::array<int, 2> size) {
    // A window the user cannot resize takes its content's size; one that can, the size asked.
    const std::array smallest{static_cast<int>(std::lround(min_size_.width)),
                              static_cast<int>(std::lround(min_size_.height))};
    sized_bin_set(bin_, resizable_ ? smallest : size, size);
    gtk_window_resize(window_, size[0], size[1]);
}

Outcome<void> GtkMainWindow::set_background_color(Rgba color) {
    return on_main([this, color]() -> Outcome<void> {
        background_ = color;
        gtk_widget_queue_draw(GTK_WIDGET(window_));
        return {};
    });
}

Outcome<void> GtkMainWindow::set_webview_background_color(Rgba color) {
    return on_main([this, color]() -> Outcome<void> {
        const GdkRGBA rgba = to_gdk(color);
        webkit_web_view_set_background_color(view_, &rgba);
        return {};
    });
}

Outcome<void> GtkMainWindow::set_shadow(bool) {
    return std::unexpected(std::string(kNotSupportedText));
}

Outcome<void> GtkMainWindow::set_effects(platform::WindowEffects effects) {
    return on_main([this, effects]() -> Outcome<void> {
        material_ = true;
        material_radius_ = effects.radius.value_or(corner_radius_);
        gtk_widget_queue_draw(GTK_WIDGET(window_));
        return {};
    });
}

Outcome<void> GtkMainWindow::set_corner_radius(double radius) {
    return on_main([this, radius]() -> Outcome<void> {
        corner_radius_ = std::max(radius, 0.0);
        update_shape();
        gtk_widget_queue_draw(GTK_WIDGET(window_));
        return {};
    });
}

Outcome<void> GtkMainWindow::start_dragging() {
    if (window_ == nullptr) return std::unexpected(std::string(kWindowGoneText));
    // Called from a page event, not a GDK one: the drag starts where the pointer is.
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window_)));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    int x = 0;
    int y = 0;
    if (pointer != nullptr) gdk_device_get_position(pointer, nullptr, &x, &y);
    moving_ = true;
    gtk_window_begin_move_drag(window_, 1, x, y, GDK_CURRENT_TIME);
    return {};
}

Outcome<void> GtkMainWindow::toggle_maximize() {
    if (window_ == nullptr) return std::unexpected(std::string(kWindowGoneText));
    if (gtk_window_is_maximized(window_)) {
        gtk_window_unmaximize(window_);
    } else {
        gtk_window_maximize(window_);
    }
    return {};
}

}  // namespace brindle::gtk
