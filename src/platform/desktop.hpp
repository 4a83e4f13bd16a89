#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "events/sink.hpp"
#include "platform/runtime.hpp"

namespace brindle::scan_cache {
struct AppScanState;
}
namespace brindle::auto_scan {
class AutoScanCoordinator;
}

// The seam between the application and the desktop framework: the window, the status item, the
// main loop, events to the page and the runtime. The framework's layer implements `Desktop`;
// tests use the recording fakes in tests/support/fake_desktop.hpp. Nothing above this header
// names the framework.
namespace brindle::platform {

// Screen coordinates: origin top left, y downwards. Logical points are physical pixels divided
// by the scale factor.
enum class Unit : std::uint8_t { Physical, Logical };

struct ScreenPoint {
    double x = 0;
    double y = 0;
    Unit unit = Unit::Logical;
};

struct ScreenExtent {
    double width = 0;
    double height = 0;
    Unit unit = Unit::Logical;
};

// A status item's place on screen; position and size may come in different units.
struct ScreenRect {
    ScreenPoint position;
    ScreenExtent size;
};

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct LogicalPosition {
    double x = 0;
    double y = 0;
};

struct LogicalSize {
    double width = 0;
    double height = 0;
};

struct LogicalRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

struct Rgba {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;
};

// Raw 8-bit RGBA pixels, rows top to bottom; `pixels.size()` is width × height × 4.
struct RgbaImage {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The material drawn behind the window's content.
enum class EffectMaterial : std::uint8_t { HeaderView };
enum class EffectState : std::uint8_t { FollowsWindow, Active, Inactive };

struct WindowEffects {
    EffectMaterial material = EffectMaterial::HeaderView;
    EffectState state = EffectState::Active;
    std::optional<double> radius;
};

// What a window reports to the window-event handler. For `CloseRequested` the handler sets
// `prevent_close` to keep the window.
struct WindowEvent {
    enum class Kind : std::uint8_t {
        CloseRequested,
        Focused,
        Unfocused,
        Moved,
        Resized,
        ScaleChanged,
        ThemeChanged,
        // The monitors changed (one added, removed or resized) or a work area did.
        MonitorsChanged,
        Other,
    };
    Kind kind = Kind::Other;
    bool prevent_close = false;
};

// Every request may fail; the error is the framework's text.
template <typename T>
using Outcome = std::expected<T, std::string>;

// One window, found by its label. Calls are safe from any thread (the layer forwards them to the
// main thread); a window that has gone answers each call with an error.
class Window {
  public:
    virtual ~Window() = default;
    virtual std::string label() const = 0;

    virtual Outcome<void> show() = 0;
    virtual Outcome<void> hide() = 0;
    virtual Outcome<void> unminimize() = 0;
    virtual Outcome<void> set_focus() = 0;
    virtual Outcome<bool> is_visible() = 0;
    virtual Outcome<bool> is_focused() = 0;
    // The outer size in physical pixels.
    virtual Outcome<PhysicalSize> outer_size() = 0;
    virtual Outcome<double> scale_factor() = 0;
    virtual Outcome<void> set_position(LogicalPosition position) = 0;
    // The content's size in logical points, within the window's definition's minimum and maximum.
    virtual Outcome<void> set_size(LogicalSize size) = 0;
    // The window's own background, and that of the web view inside it.
    virtual Outcome<void> set_background_color(Rgba color) = 0;
    virtual Outcome<void> set_webview_background_color(Rgba color) = 0;
    virtual Outcome<void> set_shadow(bool enabled) = 0;
    virtual Outcome<void> set_effects(WindowEffects effects) = 0;
    // Rounds the content's corners and clips the content to them (the transparent chrome).
    virtual Outcome<void> set_corner_radius(double radius) = 0;
};

struct MenuItem {
    std::string id;
    std::string text;
    bool enabled = true;
    std::optional<std::string> accelerator;
};

struct Menu {
    std::vector<MenuItem> items;
};

struct MenuEvent {
    std::string id;
};

enum class MouseButton : std::uint8_t { Left, Right, Middle };
enum class ButtonState : std::uint8_t { Down, Up };

// What the status item reports to its click handler.
struct StatusItemEvent {
    enum class Kind : std::uint8_t { Click, DoubleClick, Enter, Move, Leave };
    Kind kind = Kind::Click;
    MouseButton button = MouseButton::Left;
    ButtonState state = ButtonState::Up;
    ScreenPoint pointer;
};

class AppHandle;

// A command's answer: its value as JSON text, or the plain error text.
using CommandResult = std::expected<std::string, std::string>;

// Answers one command, once, from any thread.
using CommandReply = std::move_only_function<void(CommandResult)>;

// The program's own managed state, which start-up registers before the window loads: the shared
// scan results, then the auto-scan coordinator. Commands look them up through the handle; a
// handle made without them (a test, a tool) holds null.
struct ManagedState {
    std::shared_ptr<scan_cache::AppScanState> scan_state{};
    std::shared_ptr<auto_scan::AutoScanCoordinator> coordinator{};
};

// How a status item is built; the handlers run on the main thread.
struct StatusItemSpec {
    std::string id{};
    RgbaImage icon{};
    bool icon_is_template = false;
    std::optional<std::string> tooltip{};
    Menu menu{};
    bool menu_on_left_click = false;
    std::function<void(const AppHandle&, const MenuEvent&)> on_menu_event{};
    std::function<void(const AppHandle&, const StatusItemEvent&)> on_click{};
};

// The menu-bar status item, found by its identifier. Calls are safe from any thread.
class StatusItem {
  public:
    virtual ~StatusItem() = default;
    virtual std::string id() const = 0;

    // Where the item is on screen; none when the framework has no rectangle for it, and a
    // rectangle of no size when only a point on the item is known (where a host says it was
    // clicked).
    virtual Outcome<std::optional<ScreenRect>> rect() = 0;
    virtual Outcome<void> set_icon(RgbaImage icon) = 0;
    virtual Outcome<void> set_icon_as_template(bool is_template) = 0;
    virtual Outcome<void> set_tooltip(std::optional<std::string> tooltip) = 0;
    virtual Outcome<void> set_menu(Menu menu) = 0;
};

// How the process shows itself: with a Dock icon and menu bar, or as an accessory.
enum class ActivationPolicy : std::uint8_t { Regular, Accessory };

// What the framework's layer provides. Every member is safe from any thread unless it says
// otherwise, and none throws.
class Desktop {
  public:
    virtual ~Desktop() = default;

    // Delivers the event to every listener of the page, after every event emitted before it
    // on any thread; `payload_json` is already JSON text. A failure is dropped. Reached only
    // through `AppHandle::emit`.
    virtual void emit(std::string_view name, std::string_view payload_json) noexcept = 0;

    virtual std::shared_ptr<Window> window(std::string_view label) = 0;
    virtual std::shared_ptr<StatusItem> status_item(std::string_view id) = 0;
    // Builds and registers a status item; the framework keeps it for the life of the process.
    virtual Outcome<std::shared_ptr<StatusItem>> create_status_item(StatusItemSpec spec) = 0;
    // Installs the one handler of window events (main thread).
    virtual void set_window_event_handler(std::function<void(Window&, WindowEvent&)> handler) = 0;
    virtual Outcome<void> set_activation_policy(ActivationPolicy policy) = 0;

    // Queues `fn` to run on the main thread, after what was queued before. False when the main
    // loop has ended and will run nothing more (`fn` is then dropped).
    virtual bool run_on_main(Task fn) = 0;
    // Queues `fn` to run on the main thread once `delay` has passed; false as for `run_on_main`.
    // Nothing cancels it.
    virtual bool run_on_main_after(std::chrono::milliseconds delay, Task fn) = 0;
    virtual bool is_main_thread() const = 0;

    // The work area (the screen less panels and docks), in logical points, of the monitor that
    // holds `point` or, when none does, of the one nearest to it.
    virtual Outcome<LogicalRect> work_area_at(LogicalPosition point) = 0;
    // The work area of the monitor under the pointer or, when the pointer cannot be found, of
    // the primary monitor.
    virtual Outcome<LogicalRect> pointer_work_area() = 0;

    // Ends the process with `code` once no stored file is being written: the framework's layer
    // calls `end_process` and never returns; a fake records the code.
    virtual void exit(int code) = 0;
};

// The handle the whole application passes around: cheap to copy, safe on any thread. It is the
// one event path (it is the `events::EventSink` every emitter takes), reaches the window and the
// status item, posts to the main thread, and carries the runtime and the managed state.
class AppHandle final : public events::EventSink {
  public:
    AppHandle(std::shared_ptr<Desktop> desktop, std::shared_ptr<Runtime> runtime,
              ManagedState state = {});

    void emit(std::string_view name, std::string_view payload_json) noexcept override;

    // The window labelled `label` ("main") and the status item `id` ("brindle-tray"); null when
    // there is none.
    std::shared_ptr<Window> window(std::string_view label) const;
    std::shared_ptr<StatusItem> status_item(std::string_view id) const;

    // Queues `fn` for the main thread; false when the main loop runs nothing more.
    bool run_on_main(Task fn) const;
    // Queues `fn` for the main thread once `delay` has passed: see `Desktop::run_on_main_after`.
    bool run_on_main_after(std::chrono::milliseconds delay, Task fn) const;
    // See `Desktop::work_area_at`.
    Outcome<LogicalRect> work_area_at(LogicalPosition point) const;
    // See `Desktop::pointer_work_area`.
    Outcome<LogicalRect> pointer_work_area() const;

    // Runs `fn` on the main thread and returns its value: inline when called there, else queued
    // and awaited. When the main thread has not started it within `timeout` (a loop that is
    // stopped or not yet running), the call fails and `fn` never runs; once started, it is waited
    // for. An exception from `fn` becomes the error.
    template <typename Fn>
    auto run_on_main_sync(Fn fn, std::chrono::milliseconds timeout) const
        -> Outcome<std::invoke_result_t<Fn&>>;

    // Ends the process with `code` (Quit): see `Desktop::exit`.
    void exit(int code) const;

    Desktop& desktop() const { return *desktop_; }
    Runtime& runtime() const { return *runtime_; }
    const ManagedState& state() const { return state_; }

  private:
    std::shared_ptr<Desktop> desktop_;
    std::shared_ptr<Runtime> runtime_;
    ManagedState state_;
};

// The error of a `run_on_main_sync` call that the main thread did not take up in time, and of
// one made after the main loop ended.
std::string main_thread_timeout_text(std::chrono::milliseconds timeout);
inline constexpr std::string_view kMainLoopEndedText = "main loop has ended";

// `fn()` as an outcome, an exception becoming its `describe_panic` text.
template <typename Fn>
Outcome<std::invoke_result_t<Fn&>> invoke_caught(Fn& fn) noexcept {
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Fn&>>) {
            fn();
            return {};
        } else {
            return fn();
        }
    } catch (...) {
        return std::unexpected(describe_panic(std::current_exception()));
    }
}

template <typename Fn>
auto AppHandle::run_on_main_sync(Fn fn, std::chrono::milliseconds timeout) const
    -> Outcome<std::invoke_result_t<Fn&>> {
    using T = std::invoke_result_t<Fn&>;
    if (desktop_->is_main_thread()) return invoke_caught(fn);

    enum class Phase : std::uint8_t { Queued, Running, Done, Abandoned };
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        Phase phase = Phase::Queued;
        std::optional<Outcome<T>> outcome;
    };
    auto shared = std::make_shared<Shared>();
    const bool queued = desktop_->run_on_main([shared, fn = std::move(fn)]() mutable {
        {
            std::lock_guard lock(shared->mutex);
            if (shared->phase == Phase::Abandoned) return;
            shared->phase = Phase::Running;
        }
        Outcome<T> outcome = invoke_caught(fn);
        {
            std::lock_guard lock(shared->mutex);
            shared->outcome.emplace(std::move(outcome));
            shared->phase = Phase::Done;
        }
        shared->changed.notify_all();
    });
    if (!queued) return std::unexpected(std::string(kMainLoopEndedText));
    std::unique_lock lock(shared->mutex);
    if (!shared->changed.wait_for(lock, timeout, [&] { return shared->phase != Phase::Queued; })) {
        shared->phase = Phase::Abandoned;
        return std::unexpected(main_thread_timeout_text(timeout));
    }
    shared->changed.wait(lock, [&] { return shared->phase == Phase::Done; });
    return std::move(*shared->outcome);
}

}  // namespace brindle::platform
