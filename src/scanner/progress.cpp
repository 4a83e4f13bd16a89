/*
 * Builds a ScanProgress record from the label, current path and running counts and emits it to the
 * sink as a JSON scan_progress event.
 */
#include "scanner/progress.hpp"

#include "models/events.hpp"
#include "models/json.hpp"

namespace brindle::scanner {

void send_progress(events::EventSink& sink, std::string_view category_label,
                   std::string_view current_path, std::uint64_t items_found,
                   std::uint64_t bytes_found) noexcept {
    models::ScanProgress progress{std::string(category_label), std::string(current_path),
                                  items_found, bytes_found};
    sink.emit("scan_progress", models::to_json(progress));
}

}  // namespace brindle::scanner
