#pragma once

#include <cstdint>
#include <string_view>

#include "events/sink.hpp"

namespace brindle::scanner {

// What the engine lends the DevCache scanner so that it can report progress of its own: where
// events go, the category's label, and the items and bytes the engine had collected in this call
// before the category started (the scanner adds its own counts to these).
struct ScanProgressContext {
    events::EventSink& sink;
    std::string_view category_label;
    std::uint64_t items_found = 0;
    std::uint64_t bytes_found = 0;
};

// Sends one `scan_progress` event with these values; a failure to send is ignored.
void send_progress(events::EventSink& sink, std::string_view category_label,
                   std::string_view current_path, std::uint64_t items_found,
                   std::uint64_t bytes_found) noexcept;

}  // namespace brindle::scanner
