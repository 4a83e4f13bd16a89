#include "shell/window.hpp"

#include <optional>

#include "auto_scan/loop.hpp"
#include "shell/placement.hpp"

namespace brindle::shell {

using platform::AppHandle;
using platform::Window;
using platform::WindowEvent;

namespace {

// Fits the window to the work area of the item's monitor and says where it goes; none when the
// status item's rectangle is not available (the window then keeps its place and its size).
std::optional<platform::LogicalPosition> placement(const AppHandle& app, Window& window) {
    auto item = app.status_item(kStatusItemId);
    if (!item) return std::nullopt;
    auto rect = item->rect();
    if (!rect || !*rect) return std::nullopt;

    auto scale_read = window.scale_factor();
    const double scale = usable_scale(scale_read ? std::optional(*scale_read) : std::nullopt);
    auto size_read = window.outer_size();
    WindowExtent extent =
        window_in_points(size_read ? std::optional(*size_read) : std::nullopt, scale);
    const platform::LogicalRect item_rect = item_in_points(**rect, scale);

    const platform::LogicalPosition centre{item_rect.x + item_rect.width * 0.5,
                                           item_rect.y + item_rect.height * 0.5};
    auto area = app.work_area_at(centre);
    if (!area) return place_window(item_rect, extent, std::nullopt);
    // Sized at every show, so a taller monitor than the last one gives the height back. A window
    // that could not be resized is placed at the size it has.
    const WindowExtent fitted = fit_window(*area);
    if (window.set_size({fitted.width, fitted.height})) extent = fitted;
    return place_window(item_rect, extent, *area);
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
        if (auto position = placement(app, *window)) (void)window->set_position(*position);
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
        default:
            return;
    }
}

}  // namespace brindle::shell
