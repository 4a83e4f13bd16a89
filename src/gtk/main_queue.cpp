#include "gtk/main_queue.hpp"

#include <cstdio>
#include <exception>
#include <utility>

namespace brindle::gtk {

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

gboolean MainQueue::drain(gpointer data) {
    auto& self = **static_cast<std::shared_ptr<MainQueue>*>(data);
    for (;;) {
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
    }
}

}  // namespace brindle::gtk
