/*
 * Implements a desktop for runs without a display: events go to a stderr sink, window and
 * status-item lookups return null, and status-item creation and monitor queries fail. Work posted
 * for the main thread is kept in a mutex-guarded queue. run_on_main may be called from any thread
 * and wakes the waiter, and run_main_until runs the queued tasks on the creating thread. exit only
 * records the code for exit_code to read.
 */
#include "headless_desktop.hpp"

#include <utility>

namespace brindle::bench {

void HeadlessDesktop::emit(std::string_view name, std::string_view payload_json) noexcept {
    sink_.emit(name, payload_json);
}

std::shared_ptr<platform::Window> HeadlessDesktop::window(std::string_view) { return nullptr; }

std::shared_ptr<platform::StatusItem> HeadlessDesktop::status_item(std::string_view) {
    return nullptr;
}

platform::Outcome<std::shared_ptr<platform::StatusItem>> HeadlessDesktop::create_status_item(
    platform::StatusItemSpec) {
    return std::unexpected("no status items without a display");
}

void HeadlessDesktop::set_window_event_handler(
    std::function<void(platform::Window&, platform::WindowEvent&)>) {}

platform::Outcome<void> HeadlessDesktop::set_activation_policy(platform::ActivationPolicy) {
    return {};
}

// Queues the task under the lock and notifies after releasing it. It always returns true, since
// nothing here refuses immediate work.
bool HeadlessDesktop::run_on_main(platform::Task fn) {
    {
        std::lock_guard lock(mutex_);
        main_queue_.push_back(std::move(fn));
    }
    posted_.notify_one();
    return true;
}

bool HeadlessDesktop::run_on_main_after(std::chrono::milliseconds, platform::Task) { return false; }

platform::Outcome<platform::LogicalRect> HeadlessDesktop::work_area_at(platform::LogicalPosition) {
    return std::unexpected("no monitors without a display");
}

platform::Outcome<platform::LogicalRect> HeadlessDesktop::pointer_work_area() {
    return std::unexpected("no monitors without a display");
}

bool HeadlessDesktop::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

void HeadlessDesktop::exit(int code) {
    std::lock_guard lock(mutex_);
    exit_code_ = code;
}

// done is tested before each wait, so nothing runs if it already holds; otherwise this blocks
// until a task is posted. Each task runs outside the lock, so it can post more work without
// deadlocking.
void HeadlessDesktop::run_main_until(const std::function<bool()>& done) {
    while (!done()) {
        platform::Task task;
        {
            std::unique_lock lock(mutex_);
            posted_.wait(lock, [&] { return !main_queue_.empty(); });
            task = std::move(main_queue_.front());
            main_queue_.pop_front();
        }
        task();
    }
}

std::optional<int> HeadlessDesktop::exit_code() const {
    std::lock_guard lock(mutex_);
    return exit_code_;
}

}  // namespace brindle::bench
