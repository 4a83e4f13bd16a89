#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "events/sink.hpp"
#include "json/strict.hpp"

namespace brindle::bench {

// Each event as one line `{"event":NAME,"payload":...}` on standard error.
class StderrSink final : public events::EventSink {
  public:
    void emit(std::string_view name, std::string_view payload_json) noexcept override {
        try {
            std::string line = "{\"event\":" + json::dump(json::Value(std::string(name))) +
                               ",\"payload\":" + std::string(payload_json) + "}\n";
            std::lock_guard lock(mutex_);
            std::fputs(line.c_str(), stderr);
        } catch (...) {
            // An event that cannot be shown is dropped; the work goes on.
        }
    }

  private:
    std::mutex mutex_;
};

}  // namespace brindle::bench
