// The activity-log reader on a damaged or foreign `activity.jsonl`: the first byte chooses
// between one line read alone and the whole file read through `get_activity_logs`. A line reads
// as an entry or an error; the file reads as its entries (or "read activity log: " when it is not
// UTF-8), each of which writes back to a line that reads as the same entry.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "activity_log/activity_log.hpp"
#include "json/strict.hpp"
#include "paths/app_data_dir.hpp"
#include "support.hpp"
#include "text/lossy.hpp"

namespace {

using namespace brindle;
using activity_log::ActivityEntry;

std::filesystem::path log_file;

void check_round_trip(const ActivityEntry& entry) {
    const std::string line = activity_log::entry_json(entry);
    fuzz::require(line.find('\n') == std::string::npos, "an entry is written on one line");
    auto again = json::read_text<ActivityEntry>(line);
    fuzz::require(again.has_value(), "a written entry reads again");
    fuzz::require(*again == entry, "an entry read back is the same");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::private_home();
    auto dir = paths::app_data_dir();
    fuzz::require(dir.has_value(), "the data directory has a path");
    std::filesystem::create_directories(*dir);
    log_file = *dir / activity_log::kLogFileName;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text = fuzz::input(data + 1, size - 1);
    if (data[0] % 2 == 0) {
        auto entry = json::read_text<ActivityEntry>(text);
        if (!entry) {
            fuzz::require(!entry.error().empty(), "a rejected line has an error text");
            return 0;
        }
        check_round_trip(*entry);
        return 0;
    }
    fuzz::put_file(log_file, text);
    auto entries = activity_log::get_activity_logs(0);
    if (!text::is_valid_utf8(text)) {
        fuzz::require(!entries && entries.error().starts_with("read activity log: "),
                      "a log that is not UTF-8 is a read error");
        return 0;
    }
    fuzz::require(entries.has_value(), "a UTF-8 log reads");
    fuzz::require(
        entries->size() <= static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1,
        "no more entries than lines");
    for (const ActivityEntry& entry : *entries) check_round_trip(entry);
    return 0;
}
