/*
 * Test doubles for the platform's window, status item, runtime and desktop. Each fake guards its
 * state with its own mutex, logs calls into a list the test reads back, and fails any call whose
 * name the test passed to `fail`; queries are logged too, through `answer`. FakeDesktop holds
 * windows and status items by label or id, keeps main-thread work in a queue until `run_main`
 * drains it, and keeps delayed work against a clock that only `advance_main_clock` moves.
 * Callbacks and queued tasks are copied or moved out under the lock and run after it is released,
 * so they may call back into the fakes.
 */
#include "support/fake_desktop.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>

namespace brindle::testing {

using platform::Outcome;

namespace {

// Uses the stream's default precision of six significant digits, so 1157.0 prints as 1157 and
// 0.1234567 as 0.123457; expected log entries must be written in that form.
std::string number(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace

// The caller must hold mutex_. The entry is logged before the failure check, so a scripted failure
// still shows in calls(). `call` is the bare name matched against `fail`, while `entry` may carry
// arguments.
Outcome<void> FakeWindow::record(const std::string& call, const std::string& entry) {
    calls_.push_back(entry);
    if (failing_.contains(call)) return std::unexpected(call + " failed");
    return {};
}

Outcome<void> FakeWindow::show() {
    std::lock_guard lock(mutex_);
    auto outcome = record("show", "show");
    // State changes only on success, so a scripted failure of show leaves visible_ as it was.
    if (outcome) visible_ = true;
    return outcome;
}

Outcome<void> FakeWindow::hide() {
    std::lock_guard lock(mutex_);
    auto outcome = record("hide", "hide");
    if (outcome) visible_ = false;
    return outcome;
}

Outcome<void> FakeWindow::unminimize() {
    std::lock_guard lock(mutex_);
    // Only logged; no state follows from it.
    return record("unminimize", "unminimize");
}

Outcome<void> FakeWindow::set_focus() {
    std::lock_guard lock(mutex_);
    auto outcome = record("set_focus", "set_focus");
    if (outcome) focused_ = true;
    return outcome;
}

Outcome<bool> FakeWindow::is_visible() {
    std::lock_guard lock(mutex_);
    // Queries are logged under their bare name, so calls() also shows reads such as is_visible
    // between actions.
    return answer("is_visible", visible_);
}

Outcome<bool> FakeWindow::is_focused() {
    std::lock_guard lock(mutex_);
    return answer("is_focused", focused_);
}

Outcome<platform::PhysicalSize> FakeWindow::outer_size() {
    std::lock_guard lock(mutex_);
    return answer("outer_size", size_);
}

Outcome<double> FakeWindow::scale_factor() {
    std::lock_guard lock(mutex_);
    return answer("scale_factor", scale_);
}

Outcome<void> FakeWindow::set_position(platform::LogicalPosition position) {
    std::lock_guard lock(mutex_);
    auto outcome =
        record("set_position", "set_position " + number(position.x) + " " + number(position.y));
    // The logical position is stored as given, with no scale applied, unlike set_size.
    if (outcome) position_ = position;
    return outcome;
}

Outcome<void> FakeWindow::set_size(platform::LogicalSize size) {
    std::lock_guard lock(mutex_);
    auto outcome = record("set_size", "set_size " + number(size.width) + " " + number(size.height));
    // The stored outer size is physical: the logical size times scale_, rounded to nearest with
    // halves away from zero. At scale 2.0, "set_size 510 730" makes outer_size answer 1020 by
    // 1460; at 1.5, a width of 255 gives 382.5 and becomes 383.
    if (outcome)
        size_ = {static_cast<std::uint32_t>(std::lround(size.width * scale_)),
                 static_cast<std::uint32_t>(std::lround(size.height * scale_))};
    return outcome;
}

Outcome<void> FakeWindow::set_background_color(platform::Rgba color) {
    std::lock_guard lock(mutex_);
    // Channels are logged as integers in red, green, blue, alpha order.
    return record("set_background_color", "set_background_color " + std::to_string(color.red) +
                                              " " + std::to_string(color.green) + " " +
                                              std::to_string(color.blue) + " " +
                                              std::to_string(color.alpha));
}

Outcome<void> FakeWindow::set_webview_background_color(platform::Rgba color) {
    std::lock_guard lock(mutex_);
    return record("set_webview_background_color",
                  "set_webview_background_color " + std::to_string(color.red) + " " +
                      std::to_string(color.green) + " " + std::to_string(color.blue) + " " +
                      std::to_string(color.alpha));
}

Outcome<void> FakeWindow::set_shadow(bool enabled) {
    std::lock_guard lock(mutex_);
    return record("set_shadow", enabled ? "set_shadow on" : "set_shadow off");
}

Outcome<void> FakeWindow::set_effects(platform::WindowEffects effects) {
    std::lock_guard lock(mutex_);
    // Any state other than Active or Inactive is logged as follows-window.
    const char* state = effects.state == platform::EffectState::Active     ? "active"
                        : effects.state == platform::EffectState::Inactive ? "inactive"
                                                                           : "follows-window";
    // A missing radius is logged as "none", so the entry always has a radius field.
    return record("set_effects", std::string("set_effects header-view ") + state + " radius " +
                                     (effects.radius ? number(*effects.radius) : "none"));
}

Outcome<void> FakeWindow::set_corner_radius(double radius) {
    std::lock_guard lock(mutex_);
    return record("set_corner_radius", "set_corner_radius " + number(radius));
}

// Test-side setters change state directly, without logging or a failure check, unlike the
// overridden calls.
void FakeWindow::set_visible(bool visible) {
    std::lock_guard lock(mutex_);
    visible_ = visible;
}

void FakeWindow::set_focused(bool focused) {
    std::lock_guard lock(mutex_);
    focused_ = focused;
}

void FakeWindow::set_outer_size(platform::PhysicalSize size) {
    std::lock_guard lock(mutex_);
    size_ = size;
}

void FakeWindow::set_scale(double scale) {
    std::lock_guard lock(mutex_);
    scale_ = scale;
}

// Names are only ever added, so every later call of that name fails, and it is still logged.
void FakeWindow::fail(const std::string& call) {
    std::lock_guard lock(mutex_);
    failing_.insert(call);
}

bool FakeWindow::visible() const {
    std::lock_guard lock(mutex_);
    return visible_;
}

bool FakeWindow::focused() const {
    std::lock_guard lock(mutex_);
    return focused_;
}

std::optional<platform::LogicalPosition> FakeWindow::position() const {
    std::lock_guard lock(mutex_);
    return position_;
}

// Returns a copy, so the test can inspect the log while other threads keep calling in.
std::vector<std::string> FakeWindow::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

// Works like FakeWindow's record, except that the log entry is the bare call name with no
// arguments.
Outcome<void> FakeStatusItem::record(const std::string& call) {
    calls_.push_back(call);
    if (failing_.contains(call)) return std::unexpected(call + " failed");
    return {};
}

Outcome<std::optional<platform::ScreenRect>> FakeStatusItem::rect() {
    std::lock_guard lock(mutex_);
    // A scripted failure wins over the scripted rectangle. Otherwise the answer may be an empty
    // optional, which is the default.
    if (auto outcome = record("rect"); !outcome) return std::unexpected(outcome.error());
    return rect_;
}

Outcome<void> FakeStatusItem::set_icon(platform::RgbaImage icon) {
    std::lock_guard lock(mutex_);
    auto outcome = record("set_icon");
    // Only a successful setter changes spec_, so spec() shows the last value that was set
    // successfully.
    if (outcome) spec_.icon = std::move(icon);
    return outcome;
}

Outcome<void> FakeStatusItem::set_icon_as_template(bool is_template) {
    std::lock_guard lock(mutex_);
    auto outcome = record("set_icon_as_template");
    if (outcome) spec_.icon_is_template = is_template;
    return outcome;
}

Outcome<void> FakeStatusItem::set_tooltip(std::optional<std::string> tooltip) {
    std::lock_guard lock(mutex_);
    auto outcome = record("set_tooltip");
    if (outcome) spec_.tooltip = std::move(tooltip);
    return outcome;
}

Outcome<void> FakeStatusItem::set_menu(platform::Menu menu) {
    std::lock_guard lock(mutex_);
    auto outcome = record("set_menu");
    if (outcome) spec_.menu = std::move(menu);
    return outcome;
}

void FakeStatusItem::set_rect(std::optional<platform::ScreenRect> rect) {
    std::lock_guard lock(mutex_);
    rect_ = rect;
}

void FakeStatusItem::fail(const std::string& call) {
    std::lock_guard lock(mutex_);
    failing_.insert(call);
}

platform::StatusItemSpec FakeStatusItem::spec() const {
    std::lock_guard lock(mutex_);
    return spec_;
}

std::optional<std::string> FakeStatusItem::tooltip() const {
    std::lock_guard lock(mutex_);
    return spec_.tooltip;
}

std::vector<std::string> FakeStatusItem::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void FakeStatusItem::click(const platform::AppHandle& app,
                           const platform::StatusItemEvent& event) const {
    // The handler is copied through spec(), which takes and releases the lock, so it runs unlocked
    // and may call back into the item.
    auto handler = spec().on_click;
    if (handler) handler(app, event);
}

void FakeStatusItem::choose(const platform::AppHandle& app, const std::string& item_id) const {
    auto handler = spec().on_menu_event;
    // Without a menu handler the choice does nothing.
    if (handler) handler(app, platform::MenuEvent{item_id});
}

// The task finishes before spawn returns. An exception is described on stderr and swallowed rather
// than passed to the caller.
void InlineRuntime::spawn(platform::Task task) {
    try {
        task();
    } catch (...) {
        std::cerr << platform::describe_panic(std::current_exception()) << '\n';
    }
}

void InlineRuntime::run_blocking(platform::Task body, std::move_only_function<void(std::string)>) {
    // The body runs to completion on the calling thread.
    body();
}

// The thread that constructs the fake is the one is_main_thread recognises.
FakeDesktop::FakeDesktop() : main_thread_(std::this_thread::get_id()) {}

void FakeDesktop::emit(std::string_view name, std::string_view payload_json) noexcept {
    std::function<void(std::string_view)> watcher;
    {
        std::lock_guard lock(mutex_);
        // The watcher is copied under the lock and called unlocked, before the sink records the
        // event. It therefore sees the other fakes as they were when the event was emitted, and it
        // may call into the desktop.
        watcher = event_watcher_;
    }
    if (watcher) watcher(name);
    events.emit(name, payload_json);
}

void FakeDesktop::watch_events(std::function<void(std::string_view name)> watcher) {
    std::lock_guard lock(mutex_);
    event_watcher_ = std::move(watcher);
}

std::shared_ptr<platform::Window> FakeDesktop::window(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto found = windows_.find(label);
    // An unknown label answers nullptr, not a failure.
    return found == windows_.end() ? nullptr : found->second;
}

std::shared_ptr<platform::StatusItem> FakeDesktop::status_item(std::string_view id) {
    std::lock_guard lock(mutex_);
    auto found = status_items_.find(id);
    return found == status_items_.end() ? nullptr : found->second;
}

Outcome<std::shared_ptr<platform::StatusItem>> FakeDesktop::create_status_item(
    platform::StatusItemSpec spec) {
    std::lock_guard lock(mutex_);
    // While an error is scripted, nothing is built or registered.
    if (status_item_error_) return std::unexpected(*status_item_error_);
    auto item = std::make_shared<FakeStatusItem>(std::move(spec));
    // Registering by id replaces any item that already has the same id.
    status_items_[item->id()] = item;
    return item;
}

void FakeDesktop::set_window_event_handler(
    std::function<void(platform::Window&, platform::WindowEvent&)> handler) {
    std::lock_guard lock(mutex_);
    window_handler_ = std::move(handler);
}

Outcome<void> FakeDesktop::set_activation_policy(platform::ActivationPolicy policy) {
    std::lock_guard lock(mutex_);
    // Always succeeds; the policy is only stored for activation_policy().
    policy_ = policy;
    return {};
}

bool FakeDesktop::run_on_main(platform::Task fn) {
    std::lock_guard lock(mutex_);
    // After end_main_loop the task is refused and dropped.
    if (main_ended_) return false;
    main_queue_.push_back(std::move(fn));
    return true;
}

bool FakeDesktop::run_on_main_after(std::chrono::milliseconds delay, platform::Task fn) {
    std::lock_guard lock(mutex_);
    if (main_ended_) return false;
    // The due time is on the fake clock, not on wall time. The sequence number breaks ties, so
    // tasks due together run in the order they were posted: at clock 100, two posts with delay 50
    // are both due at 150, with orders n and n+1.
    delayed_.push_back({main_clock_ + delay, delayed_order_++, std::move(fn)});
    return true;
}

std::size_t FakeDesktop::advance_main_clock(std::chrono::milliseconds elapsed) {
    std::size_t ran = 0;
    std::unique_lock lock(mutex_);
    const auto until = main_clock_ + elapsed;
    for (;;) {
        // The earliest task is searched afresh on each round, so tasks posted by a running task
        // are considered on the next round.
        auto next = std::min_element(delayed_.begin(), delayed_.end(), [](auto& a, auto& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        // A task due exactly at `until` still runs.
        if (next == delayed_.end() || next->due > until) break;
        // The clock steps to each task's due time before the task runs and never moves back. A
        // task that posts with delay d therefore lands at due plus d, and it runs in the same call
        // if that is still within `until`: with clock 0 and an advance of 100, a task due at 30
        // that posts a delay of 50 leads to a run at 80.
        main_clock_ = std::max(main_clock_, next->due);
        platform::Task task = std::move(next->task);
        delayed_.erase(next);
        // The lock is released while the task runs, so it can post more work or call other desktop
        // methods.
        lock.unlock();
        task();
        ++ran;
        lock.lock();
    }
    // The clock ends exactly at its start plus `elapsed`, even when no task ran.
    main_clock_ = until;
    return ran;
}

Outcome<platform::LogicalRect> FakeDesktop::work_area_at(platform::LogicalPosition point) {
    std::lock_guard lock(mutex_);
    if (monitors_.empty()) return std::unexpected(std::string("no monitor"));
    for (const auto& monitor : monitors_) {
        const auto& area = monitor.geometry;
        // Containment is half-open: the left and top edges belong to a monitor, the right and
        // bottom ones do not. With monitors at x 0 width 1440 and at x 1440, the point x 1440
        // falls on the second.
        if (point.x >= area.x && point.x < area.x + area.width && point.y >= area.y &&
            point.y < area.y + area.height)
            return monitor.work_area;
    }
    // A point outside every monitor falls back to the first monitor's work area.
    return monitors_.front().work_area;
}

Outcome<platform::LogicalRect> FakeDesktop::pointer_work_area() {
    std::optional<platform::LogicalPosition> pointer;
    {
        std::lock_guard lock(mutex_);
        if (monitors_.empty()) return std::unexpected(std::string("no monitor"));
        // With no pointer set, the first monitor's work area is returned directly.
        if (!pointer_) return monitors_.front().work_area;
        pointer = pointer_;
    }
    // Called after the lock is released, because work_area_at takes the same non-recursive mutex.
    return work_area_at(*pointer);
}

void FakeDesktop::set_pointer(std::optional<platform::LogicalPosition> pointer) {
    std::lock_guard lock(mutex_);
    pointer_ = pointer;
}

void FakeDesktop::set_monitors(std::vector<Monitor> monitors) {
    std::lock_guard lock(mutex_);
    monitors_ = std::move(monitors);
}

// No lock is needed: main_thread_ is const from construction.
bool FakeDesktop::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

void FakeDesktop::exit(int code) {
    std::lock_guard lock(mutex_);
    // Only the first exit code is kept; later calls are ignored.
    if (!exit_code_) exit_code_ = code;
}

std::shared_ptr<FakeWindow> FakeDesktop::add_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    auto window = std::make_shared<FakeWindow>(label);
    // Adding a label again replaces the window held for it; a pointer returned earlier still
    // refers to the old one.
    windows_[label] = window;
    return window;
}

// Returns the concrete fake, unlike status_item, so the test can script it.
std::shared_ptr<FakeStatusItem> FakeDesktop::fake_status_item(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto found = status_items_.find(id);
    return found == status_items_.end() ? nullptr : found->second;
}

void FakeDesktop::send_window_event(const std::string& label, platform::WindowEvent& event) {
    std::shared_ptr<FakeWindow> window;
    std::function<void(platform::Window&, platform::WindowEvent&)> handler;
    {
        std::lock_guard lock(mutex_);
        if (auto found = windows_.find(label); found != windows_.end()) window = found->second;
        handler = window_handler_;
    }
    // Nothing happens if the label is unknown or no handler is installed. Otherwise the handler
    // runs unlocked on the calling thread.
    if (window && handler) handler(*window, event);
}

std::size_t FakeDesktop::run_main() {
    std::size_t ran = 0;
    for (;;) {
        platform::Task next;
        {
            std::lock_guard lock(mutex_);
            // Drains the queue until it is empty, including tasks queued by tasks that ran, one at
            // a time with the lock released during each.
            if (main_queue_.empty()) return ran;
            next = std::move(main_queue_.front());
            main_queue_.pop_front();
        }
        next();
        ++ran;
    }
}

void FakeDesktop::end_main_loop() {
    std::lock_guard lock(mutex_);
    main_ended_ = true;
    // Pending immediate and delayed work is discarded, not run.
    main_queue_.clear();
    delayed_.clear();
}

void FakeDesktop::fail_status_items(std::string error) {
    std::lock_guard lock(mutex_);
    status_item_error_ = std::move(error);
}

std::optional<int> FakeDesktop::exit_code() const {
    std::lock_guard lock(mutex_);
    return exit_code_;
}

std::optional<platform::ActivationPolicy> FakeDesktop::activation_policy() const {
    std::lock_guard lock(mutex_);
    return policy_;
}

}  // namespace brindle::testing
