/*
 * Out-of-line members of `AppHandle`, each forwarding to the `Desktop` it holds, plus the text of
 * a `run_on_main_sync` timeout.
 */
#include "platform/desktop.hpp"

#include <utility>

namespace brindle::platform {

AppHandle::AppHandle(std::shared_ptr<Desktop> desktop, std::shared_ptr<Runtime> runtime,
                     ManagedState state)
    : desktop_(std::move(desktop)), runtime_(std::move(runtime)), state_(std::move(state)) {}

void AppHandle::emit(std::string_view name, std::string_view payload_json) noexcept {
    desktop_->emit(name, payload_json);
}

std::shared_ptr<Window> AppHandle::window(std::string_view label) const {
    return desktop_->window(label);
}

std::shared_ptr<StatusItem> AppHandle::status_item(std::string_view id) const {
    return desktop_->status_item(id);
}

// The task is moved through; when the main loop has ended, the desktop drops it and this returns
// false.
bool AppHandle::run_on_main(Task fn) const { return desktop_->run_on_main(std::move(fn)); }

bool AppHandle::run_on_main_after(std::chrono::milliseconds delay, Task fn) const {
    return desktop_->run_on_main_after(delay, std::move(fn));
}

Outcome<LogicalRect> AppHandle::work_area_at(LogicalPosition point) const {
    return desktop_->work_area_at(point);
}

Outcome<LogicalRect> AppHandle::pointer_work_area() const { return desktop_->pointer_work_area(); }

void AppHandle::exit(int code) const { desktop_->exit(code); }

// For a 250 ms timeout the text reads "main thread did not take the call within 250 ms".
std::string main_thread_timeout_text(std::chrono::milliseconds timeout) {
    return "main thread did not take the call within " + std::to_string(timeout.count()) + " ms";
}

}  // namespace brindle::platform
