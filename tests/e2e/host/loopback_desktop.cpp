/*
 * Implements the loopback host's desktop. Emitted events go into the shared EventLog, the window
 * and status item are fakes, and run() is a single-threaded scheduler for posted and delayed
 * tasks. run_on_main and run_on_main_after only enqueue and notify posted_, so any thread may call
 * them. The thread that built the object counts as the main thread and must be the one that calls
 * run.
 */
#include "e2e/host/loopback_desktop.hpp"

#include <algorithm>
#include <iostream>
#include <utility>

#include "platform/writer_guard.hpp"

namespace brindle::e2e {

LoopbackDesktop::LoopbackDesktop(std::shared_ptr<EventLog> events) : events_(std::move(events)) {}

// append can throw while copying strings; the noexcept override swallows that.
void LoopbackDesktop::emit(std::string_view name, std::string_view payload_json) noexcept {
    try {
        events_->append(name, payload_json);
    } catch (...) {
        // An event that cannot be kept is dropped, as a failed delivery is.
    }
}

std::shared_ptr<platform::Window> LoopbackDesktop::window(std::string_view label) {
    // Only the window labelled "main" exists; any other label gets null.
    return label == window_->label() ? window_ : nullptr;
}

std::shared_ptr<platform::StatusItem> LoopbackDesktop::status_item(std::string_view id) {
    std::lock_guard lock(mutex_);
    // Null before create_status_item and for any other id.
    if (!tray_ || tray_->id() != id) return nullptr;
    return tray_;
}

platform::Outcome<std::shared_ptr<platform::StatusItem>> LoopbackDesktop::create_status_item(
    platform::StatusItemSpec spec) {
    std::lock_guard lock(mutex_);
    // Only one status item can exist; a second create fails, naming the first.
    if (tray_) return std::unexpected("status item " + tray_->id() + " exists");
    tray_ = std::make_shared<testing::FakeStatusItem>(std::move(spec));
    // Gives the item a fixed place on screen, from which the window's position is worked out.
    tray_->set_rect(kTrayRect);
    return tray_;
}

std::shared_ptr<testing::FakeStatusItem> LoopbackDesktop::tray() const {
    std::lock_guard lock(mutex_);
    return tray_;
}

void LoopbackDesktop::set_window_event_handler(
    std::function<void(platform::Window&, platform::WindowEvent&)> handler) {
    std::lock_guard lock(mutex_);
    // Stored under the lock and kept; nothing here calls it.
    window_handler_ = std::move(handler);
}

platform::Outcome<void> LoopbackDesktop::set_activation_policy(platform::ActivationPolicy) {
    return {};
}

bool LoopbackDesktop::run_on_main(platform::Task fn) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(fn));
    }
    posted_.notify_one();
    return true;
}

bool LoopbackDesktop::run_on_main_after(std::chrono::milliseconds delay, platform::Task fn) {
    {
        std::lock_guard lock(mutex_);
        // order breaks ties between tasks due at the same instant, so the earlier post runs first.
        timed_.push_back(Timed{std::chrono::steady_clock::now() + delay, timed_order_++,
                               std::make_shared<platform::Task>(std::move(fn))});
    }
    posted_.notify_one();
    return true;
}

// main_thread_ is captured at construction, so this is true only on the building thread.
bool LoopbackDesktop::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

platform::Outcome<platform::LogicalRect> LoopbackDesktop::work_area_at(platform::LogicalPosition) {
    return platform::LogicalRect{0, 0, 1920, 1080};
}

platform::Outcome<platform::LogicalRect> LoopbackDesktop::pointer_work_area() {
    return platform::LogicalRect{0, 0, 1920, 1080};
}

void LoopbackDesktop::exit(int code) { platform::end_process(code); }

void LoopbackDesktop::run() {
    for (;;) {
        platform::Task task;
        {
            std::unique_lock lock(mutex_);
            for (;;) {
                const auto now = std::chrono::steady_clock::now();
                // Scanning for the earliest due task is linear, and ties fall back to posting
                // order.
                const auto due =
                    std::ranges::min_element(timed_, [](const Timed& a, const Timed& b) {
                        return a.due != b.due ? a.due < b.due : a.order < b.order;
                    });
                // A due timed task runs before the immediate queue.
                if (due != timed_.end() && due->due <= now) {
                    task = std::move(*due->task);
                    timed_.erase(due);
                    break;
                }
                if (!queue_.empty()) {
                    task = std::move(queue_.front());
                    queue_.pop_front();
                    break;
                }
                if (due != timed_.end()) {
                    // Wakes at the deadline or on a new post, whichever comes first, then
                    // re-checks both lists; spurious wakeups just loop.
                    posted_.wait_until(lock, due->due);
                } else {
                    posted_.wait(lock);
                }
            }
        }
        // A task that throws ends only itself, as on the application's main queue.
        try {
            // The task runs after the lock is released, so it can post further work without
            // deadlock.
            task();
        } catch (...) {
            std::cerr << platform::describe_panic(std::current_exception()) << '\n';
        }
    }
}

}  // namespace brindle::e2e
