#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "events/sink.hpp"

namespace brindle::testing {

struct RecordedEvent {
    std::string name;
    std::string payload;
};

// Keeps every event in arrival order; safe from several threads.
class RecordingSink final : public events::EventSink {
  public:
    void emit(std::string_view name, std::string_view payload_json) noexcept override {
        std::lock_guard lock(mutex_);
        events_.push_back({std::string(name), std::string(payload_json)});
    }

    std::vector<RecordedEvent> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

    std::vector<RecordedEvent> named(std::string_view name) const {
        std::lock_guard lock(mutex_);
        std::vector<RecordedEvent> out;
        for (const auto& e : events_)
            if (e.name == name) out.push_back(e);
        return out;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<RecordedEvent> events_;
};

}  // namespace brindle::testing
