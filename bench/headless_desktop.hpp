#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/desktop.hpp"
#include "stderr_sink.hpp"

namespace brindle::bench {

// The desktop of a run without a display: events go to standard error through the stderr sink,
// there is no window, no status item and no monitor, and work posted to the main thread waits until
// the thread that made the desktop runs it with `run_main_until`. `exit` is recorded.
class HeadlessDesktop final : public platform::Desktop {
  public:
    HeadlessDesktop() = default;

    void emit(std::string_view name, std::string_view payload_json) noexcept override;
    std::shared_ptr<platform::Window> window(std::string_view label) override;
    std::shared_ptr<platform::StatusItem> status_item(std::string_view id) override;
    platform::Outcome<std::shared_ptr<platform::StatusItem>> create_status_item(
        platform::StatusItemSpec spec) override;
    void set_window_event_handler(
        std::function<void(platform::Window&, platform::WindowEvent&)> handler) override;
    platform::Outcome<void> set_activation_policy(platform::ActivationPolicy policy) override;
    bool run_on_main(platform::Task fn) override;
    // Nothing here waits on a timer, so a delayed task is refused.
    bool run_on_main_after(std::chrono::milliseconds delay, platform::Task fn) override;
    bool is_main_thread() const override;
    platform::Outcome<platform::LogicalRect> work_area_at(platform::LogicalPosition point) override;
    platform::Outcome<platform::LogicalRect> pointer_work_area() override;
    void exit(int code) override;

    // Runs what is posted to the main thread, in order, until `done` holds after a task.
    // Requires: called on the thread that made the desktop.
    void run_main_until(const std::function<bool()>& done);

    std::optional<int> exit_code() const;

  private:
    StderrSink sink_;
    const std::thread::id main_thread_ = std::this_thread::get_id();
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<platform::Task> main_queue_;
    std::optional<int> exit_code_;
};

}  // namespace brindle::bench
