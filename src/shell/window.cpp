#include "shell/window.hpp"

#include <optional>

#include "auto_scan/loop.hpp"
#include "shell/placement.hpp"

namespace brindle::shell {

using platform::AppHandle;
using platform::Window;
using platform::WindowEvent;

namespace {

// The status item's place on screen, when it is known.
std::optional<platform::ScreenRect> item_place(const AppHandle& app) {
    auto item = app.status_item(kStatusItemId);
    if (!item) return std::nullopt;
    auto rect = item->rect();
    if (!rect || !*rect) return std::nullopt;
    return **rect;
}

// Fits the window to a work area and says where it goes: under the item on the item's monitor;
// the item's gap from the panel where only the point of a click on it is known; without either,
// in the top-right corner of the monitor under the pointer. Without a work area, under the item
// at the size it has, or (no item either) where it is.
std::optional<platform::LogicalPosition> placement(const AppHandle& app, Window& window) {
    const std::optional<platform::ScreenRect> place = item_place(app);
    platform::Outcome<platform::LogicalRect> area = std::unexpected(std::string());
    if (!place) {
        area = app.pointer_work_area();
        if (!area) return std::nullopt;
    }
    auto scale_read = window.scale_factor();
    const double scale = usable_scale(scale_read ? std::optional(*scale_read) : std::nullopt);
    auto size_read = window.outer_size();
    WindowExtent extent =
        window_in_points(size_read ? std::optional(*size_read) : std::nullopt, scale);

    std::optional<platform::LogicalRect> item_rect;
    if (place) {
        item_rect = item_in_points(*place, scale);
        area = app.work_area_at(
            {item_rect->x + item_rect->width * 0.5, item_rect->y + item_rect->height * 0.5});
        if (!area) return place_window(*item_rect, extent, std::nullopt);
    }
    // Sized at every show, so a taller monitor than the last one gives the height back. A window
    // that could not be resized is placed at the size it has.
    const WindowExtent fitted = fit_window(*area);
    if (window.set_size({fitted.width, fitted.height})) extent = fitted;
    if (!item_rect) return place_in_corner(*area, extent);
    if (item_rect->width <= 0 && item_rect->height <= 0)
        return place_at_point({item_rect->x, item_rect->y}, extent, *area);
    return place_window(*item_rect, extent, *area);
}

// Fits and places the window as a show does, leaving it where it is when there is no place.
void place(const AppHandle& app, Window& window) {
    if (auto position = placement(app, window)) (void)window.set_position(*position);
}

bool drain_wanted(const SharedScan& shared) {
    bool has_items = false;
    {
        auto items = shared.state->items.lock();
        has_items = !items->empty();
    }
    if (!has_items) return true;
    return !shared.coordinator->queue.empty();
}

}  // namespace

void show_main_window(const AppHandle& app, const SharedScan& shared) {
    if (auto window = app.window(kMainWindowLabel)) {
        place(app, *window);
        (void)window->show();
        (void)window->unminimize();
        (void)window->set_focus();
    }
    if (drain_wanted(shared)) {
        auto_scan::request_committed_drain(std::make_shared<AppHandle>(app), shared.state,
                                           shared.coordinator);
    }
}

void toggle_main_window(const AppHandle& app, const SharedScan& shared) {
    auto window = app.window(kMainWindowLabel);
    if (!window) return;
    auto visible = window->is_visible();
    if (visible && *visible) {
        (void)window->hide();
        return;
    }
    show_main_window(app, shared);
}

void on_main_window_event(const AppHandle& app, Window& window, WindowEvent& event) {
    if (window.label() != kMainWindowLabel) return;
    switch (event.kind) {
        case WindowEvent::Kind::CloseRequested:
            event.prevent_close = true;
            (void)window.hide();
            return;
        case WindowEvent::Kind::Unfocused: {
            // The check holds a handle of its own: the window outlives every handler call.
            auto held = app.window(window.label());
            if (!held) return;
            (void)app.run_on_main_after(kBlurDelay, [held = std::move(held)] {
                auto focused = held->is_focused();
                if (!focused || !*focused) (void)held->hide();
            });
            return;
        }
        case WindowEvent::Kind::MonitorsChanged: {
            // A monitor switched off under the window would leave it off screen, or in part.
            auto visible = window.is_visible();
            if (visible && *visible) place(app, window);
            return;
        }
        default:
            return;
    }
}

}  // namespace brindle::shell
