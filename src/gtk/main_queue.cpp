#include "gtk/main_queue.hpp"

#include <chrono>
#include <cstdio>
#include <exception>
#include <utility>

namespace brindle::gtk {

namespace {

constexpr auto kSliceTime = std::chrono::milliseconds(8);
constexpr int kSliceTasks = 512;

}  // namespace

bool MainQueue::post(platform::Task task) {
    std::lock_guard lock(mutex_);
    if (ended_) return false;
    tasks_.push_back(std::move(task));
    if (!scheduled_) {
        scheduled_ = true;
        // A source of our own rather than g_main_context_invoke, which would run the task at
        // once on the main thread, ahead of what is already queued.
        GSource* source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(
            source, &MainQueue::drain, new std::shared_ptr<MainQueue>(shared_from_this()),
            [](gpointer p) { delete static_cast<std::shared_ptr<MainQueue>*>(p); });
        g_source_attach(source, g_main_context_default());
        g_source_unref(source);
    }
    return true;
}

bool MainQueue::empty() const {
    std::lock_guard lock(mutex_);
    return tasks_.empty();
}

void MainQueue::end() {
    std::deque<platform::Task> dropped;
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        dropped.swap(tasks_);
    }
}

// A bounded slice, then the other sources: a flood of events must not keep the loop from
// drawing, taking input or firing its time-outs. The order stays the queue's.
gboolean MainQueue::drain(gpointer data) {
    auto& self = **static_cast<std::shared_ptr<MainQueue>*>(data);
    const auto end = std::chrono::steady_clock::now() + kSliceTime;
    for (int ran = 0; ran < kSliceTasks; ++ran) {
        platform::Task task;
        {
            std::lock_guard lock(self.mutex_);
            if (self.tasks_.empty()) {
                self.scheduled_ = false;
                return G_SOURCE_REMOVE;
            }
            task = std::move(self.tasks_.front());
            self.tasks_.pop_front();
        }
        try {
            task();
        } catch (...) {
            std::fprintf(stderr, "%s\n",
                         platform::describe_panic(std::current_exception()).c_str());
        }
        if (std::chrono::steady_clock::now() >= end) break;
    }
    // What is left waits below drawing and the idle work of GTK, so that one turn of the loop
    // reaches every other source before the next slice.
    g_source_set_priority(g_main_current_source(), G_PRIORITY_DEFAULT_IDLE);
    return G_SOURCE_CONTINUE;
}

}  // namespace brindle::gtk
