#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop.hpp"
#include "platform/runtime.hpp"
#include "support/recording_sink.hpp"

namespace brindle::testing {

// A scriptable window: its visibility, focus, outer size and scale are plain settings; a call named
// in `failing` answers "<name> failed"; every call that succeeds or fails is logged by name in
// order ("show", "set_position 1157 46", ...).
class FakeWindow final : public platform::Window {
  public:
    explicit FakeWindow(std::string label = "main") : label_(std::move(label)) {}

    std::string label() const override { return label_; }
    platform::Outcome<void> show() override;
    platform::Outcome<void> hide() override;
    platform::Outcome<void> unminimize() override;
    platform::Outcome<void> set_focus() override;
    platform::Outcome<bool> is_visible() override;
    platform::Outcome<bool> is_focused() override;
    platform::Outcome<platform::PhysicalSize> outer_size() override;
    platform::Outcome<double> scale_factor() override;
    platform::Outcome<void> set_position(platform::LogicalPosition position) override;
    // Logged as "set_size 510 730"; the outer size then follows at the window's scale.
    platform::Outcome<void> set_size(platform::LogicalSize size) override;
    platform::Outcome<void> set_background_color(platform::Rgba color) override;
    platform::Outcome<void> set_webview_background_color(platform::Rgba color) override;
    platform::Outcome<void> set_shadow(bool enabled) override;
    platform::Outcome<void> set_effects(platform::WindowEffects effects) override;
    platform::Outcome<void> set_corner_radius(double radius) override;

    // Scripted state, safe to change from the test while other threads call in.
    void set_visible(bool visible);
    void set_focused(bool focused);
    void set_outer_size(platform::PhysicalSize size);
    void set_scale(double scale);
    void fail(const std::string& call);

    bool visible() const;
    bool focused() const;
    std::optional<platform::LogicalPosition> position() const;
    std::vector<std::string> calls() const;

  private:
    // Logs `entry` and answers the failure when `call` is scripted to fail.
    platform::Outcome<void> record(const std::string& call, const std::string& entry);
    // Logs a query and answers `value`, or the failure when it is scripted to fail.
    template <typename T>
    platform::Outcome<T> answer(const std::string& call, const T& value) {
        if (auto outcome = record(call, call); !outcome) return std::unexpected(outcome.error());
        return value;
    }

    const std::string label_;
    mutable std::mutex mutex_;
    bool visible_ = false;
    bool focused_ = false;
    platform::PhysicalSize size_{510, 920};
    double scale_ = 1.0;
    std::optional<platform::LogicalPosition> position_;
    std::set<std::string> failing_;
    std::vector<std::string> calls_;
};

// A scriptable status item: its rectangle (none by default), failing calls as for FakeWindow,
// and what was set last.
class FakeStatusItem final : public platform::StatusItem {
  public:
    explicit FakeStatusItem(platform::StatusItemSpec spec) : spec_(std::move(spec)) {}

    std::string id() const override { return spec_.id; }
    platform::Outcome<std::optional<platform::ScreenRect>> rect() override;
    platform::Outcome<void> set_icon(platform::RgbaImage icon) override;
    platform::Outcome<void> set_icon_as_template(bool is_template) override;
    platform::Outcome<void> set_tooltip(std::optional<std::string> tooltip) override;
    platform::Outcome<void> set_menu(platform::Menu menu) override;

    void set_rect(std::optional<platform::ScreenRect> rect);
    void fail(const std::string& call);

    platform::StatusItemSpec spec() const;
    std::optional<std::string> tooltip() const;
    std::vector<std::string> calls() const;

    // Delivers a click or a menu choice as the framework would, on the calling thread.
    void click(const platform::AppHandle& app, const platform::StatusItemEvent& event) const;
    void choose(const platform::AppHandle& app, const std::string& item_id) const;

  private:
    platform::Outcome<void> record(const std::string& call);

    mutable std::mutex mutex_;
    platform::StatusItemSpec spec_;
    std::optional<platform::ScreenRect> rect_;
    std::set<std::string> failing_;
    std::vector<std::string> calls_;
};

// A runtime that runs every task at once on the calling thread, so a command's reply is there
// when the call returns.
class InlineRuntime final : public platform::Runtime {
  public:
    void spawn(platform::Task task) override;

  protected:
    void run_blocking(platform::Task body,
                      std::move_only_function<void(std::string)> refuse) override;
};

// The desktop as tests see it: events go to `events` in order, windows and status items are the
// fakes above, work posted to the main thread waits in a queue until the test runs it with
// `run_main` (the thread that made the fake is the main thread), and `exit` is recorded.
class FakeDesktop final : public platform::Desktop {
  public:
    FakeDesktop();

    void emit(std::string_view name, std::string_view payload_json) noexcept override;
    std::shared_ptr<platform::Window> window(std::string_view label) override;
    std::shared_ptr<platform::StatusItem> status_item(std::string_view id) override;
    platform::Outcome<std::shared_ptr<platform::StatusItem>> create_status_item(
        platform::StatusItemSpec spec) override;
    void set_window_event_handler(
        std::function<void(platform::Window&, platform::WindowEvent&)> handler) override;
    platform::Outcome<void> set_activation_policy(platform::ActivationPolicy policy) override;
    bool run_on_main(platform::Task fn) override;
    bool run_on_main_after(std::chrono::milliseconds delay, platform::Task fn) override;
    bool is_main_thread() const override;
    platform::Outcome<platform::LogicalRect> work_area_at(platform::LogicalPosition point) override;
    // The work area at the pointer set with `set_pointer`, else the first monitor's (the primary).
    platform::Outcome<platform::LogicalRect> pointer_work_area() override;
    void exit(int code) override;

    // Adds a window (none exists at first) and returns it.
    std::shared_ptr<FakeWindow> add_window(const std::string& label = "main");
    std::shared_ptr<FakeStatusItem> fake_status_item(const std::string& id);
    // From now on `create_status_item` fails with `error` and builds nothing.
    void fail_status_items(std::string error);
    // Sends `event` to the installed window-event handler, as the framework would.
    void send_window_event(const std::string& label, platform::WindowEvent& event);

    // Calls `watcher` with the name of each event as it is emitted, before it is recorded: a test
    // looks there at what the other fakes held at that moment.
    void watch_events(std::function<void(std::string_view name)> watcher);

    // Runs what is queued for the main thread, in order, on the calling thread; returns how many.
    std::size_t run_main();
    // From now on `run_on_main` and `run_on_main_after` refuse, as after the main loop ended.
    void end_main_loop();
    // Moves the main loop's clock on by `elapsed` (it starts at 0 and moves only here) and runs,
    // on the calling thread and in the order they fall due, the delayed tasks due by then,
    // including those they queue; returns how many ran.
    std::size_t advance_main_clock(std::chrono::milliseconds elapsed);

    // The monitors: `work_area_at` answers the work area of the one whose geometry holds the
    // point, else of the first; with none it fails with "no monitor".
    struct Monitor {
        platform::LogicalRect geometry;
        platform::LogicalRect work_area;
    };
    void set_monitors(std::vector<Monitor> monitors);
    // Where the pointer is; none: it cannot be found.
    void set_pointer(std::optional<platform::LogicalPosition> pointer);

    RecordingSink events;
    std::optional<int> exit_code() const;
    std::optional<platform::ActivationPolicy> activation_policy() const;

  private:
    const std::thread::id main_thread_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<FakeWindow>, std::less<>> windows_;
    std::map<std::string, std::shared_ptr<FakeStatusItem>, std::less<>> status_items_;
    std::function<void(platform::Window&, platform::WindowEvent&)> window_handler_;
    std::function<void(std::string_view)> event_watcher_;
    std::deque<platform::Task> main_queue_;
    struct DelayedTask {
        std::chrono::milliseconds due;
        std::uint64_t order;
        platform::Task task;
    };
    std::vector<DelayedTask> delayed_;
    std::chrono::milliseconds main_clock_{0};
    std::uint64_t delayed_order_ = 0;
    std::vector<Monitor> monitors_;
    std::optional<platform::LogicalPosition> pointer_;
    bool main_ended_ = false;
    std::optional<int> exit_code_;
    std::optional<platform::ActivationPolicy> policy_;
    std::optional<std::string> status_item_error_;
};

// A fake desktop and a handle over it with the given runtime (inline unless said otherwise) and
// managed state (none unless given).
struct FakeApp {
    explicit FakeApp(std::shared_ptr<platform::Runtime> runtime = std::make_shared<InlineRuntime>(),
                     platform::ManagedState state = {})
        : desktop(std::make_shared<FakeDesktop>()),
          handle(desktop, std::move(runtime), std::move(state)) {}

    std::shared_ptr<FakeDesktop> desktop;
    platform::AppHandle handle;
};

}  // namespace brindle::testing
