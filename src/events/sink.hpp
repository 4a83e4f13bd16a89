#pragma once

#include <string_view>

namespace brindle::events {

// Where the back end sends its named events (`scan_progress`, `store_inventory_updated`, ...).
// The payload is the event's compact JSON text. Implementations are safe to call from any thread
// and never throw into the caller; the desktop shell forwards events to the window.
class EventSink {
  public:
    virtual ~EventSink() = default;
    virtual void emit(std::string_view name, std::string_view payload_json) noexcept = 0;
};

// A sink that drops every event, for callers that nobody listens to.
class NullSink final : public EventSink {
  public:
    void emit(std::string_view, std::string_view) noexcept override {}
};

}  // namespace brindle::events
