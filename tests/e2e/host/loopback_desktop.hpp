#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/host/event_log.hpp"
#include "platform/desktop.hpp"
#include "support/fake_desktop.hpp"

namespace brindle::e2e {

// Where the host's status item is on its made-up screen, in logical points: the window goes
// centred under it (left edge 1157, top 30 for the window's 510 points).
inline constexpr platform::ScreenRect kTrayRect{{1400, 0, platform::Unit::Logical},
                                                {24, 24, platform::Unit::Logical}};

// The desktop of the loopback host: events go to the event log the page's streams read, the
// window `main` and the status item are recording stand-ins (the page itself is in the
// harness's browser), and the main thread is the one that calls `run`, which runs what is posted
// to it, delayed tasks when they fall due, for the life of the process. `exit` ends the process
// as the application's does.
class LoopbackDesktop final : public platform::Desktop {
  public:
    explicit LoopbackDesktop(std::shared_ptr<EventLog> events);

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
    // One monitor of 1920 × 1080 points, the whole of it the work area.
    platform::Outcome<platform::LogicalRect> work_area_at(platform::LogicalPosition point) override;
    platform::Outcome<platform::LogicalRect> pointer_work_area() override;
    [[noreturn]] void exit(int code) override;

    // Runs the main thread's work until the process ends. Requires: the thread that made the
    // desktop.
    [[noreturn]] void run();

    std::shared_ptr<testing::FakeWindow> main_window() const { return window_; }
    // The status item once `setup_app` has made it; null before.
    std::shared_ptr<testing::FakeStatusItem> tray() const;

  private:
    struct Timed {
        std::chrono::steady_clock::time_point due;
        std::uint64_t order = 0;
        std::shared_ptr<platform::Task> task;
    };

    std::shared_ptr<EventLog> events_;
    const std::thread::id main_thread_ = std::this_thread::get_id();
    const std::shared_ptr<testing::FakeWindow> window_ =
        std::make_shared<testing::FakeWindow>("main");
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<platform::Task> queue_;
    std::vector<Timed> timed_;
    std::uint64_t timed_order_ = 0;
    std::shared_ptr<testing::FakeStatusItem> tray_;
    std::function<void(platform::Window&, platform::WindowEvent&)> window_handler_;
};

}  // namespace brindle::e2e
