#pragma once

#include <glib.h>

#include <deque>
#include <memory>
#include <mutex>

#include "platform/runtime.hpp"

namespace brindle::gtk {

// The main thread's queue: tasks, events and late replies run in the order they were queued, one
// after another, from a source on the default main context, in slices of at most about 8 ms or
// 512 tasks between which the loop's other sources run. Nothing queued is ever dropped while the
// loop runs.
class MainQueue : public std::enable_shared_from_this<MainQueue> {
  public:
    // False once the loop has ended (the task is dropped).
    bool post(platform::Task task);
    // Whether nothing waits to run.
    bool empty() const;
    // Runs nothing more: what is queued is dropped.
    void end();

  private:
    static gboolean drain(gpointer data);
    mutable std::mutex mutex_;
    std::deque<platform::Task> tasks_;
    bool scheduled_ = false;
    bool ended_ = false;
};

}  // namespace brindle::gtk
