// The walk-index loader on a damaged or foreign `walk-index.json`. It never fails: what is not
// valid JSON loads as an empty index, and whatever it loads saves and loads again unchanged.

#include <cstddef>
#include <cstdint>

#include "json/strict.hpp"
#include "support.hpp"
#include "walk_index/walk_index.hpp"

namespace {

using namespace brindle;

std::filesystem::path home;

bool empty(const walk_index::WalkIndex& index) {
    return index.dirs(walk_index::Walk::DevCache).empty() &&
           index.dirs(walk_index::Walk::LargeFiles).empty() && index.completed_categories().empty();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    home = fuzz::private_home();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::input(data, size);
    const auto file = home / "walk-index.json";
    fuzz::put_file(file, text);
    const walk_index::WalkIndex loaded = walk_index::load_from(file);
    if (empty(loaded)) return 0;
    // Asked only of what loaded: most inputs do not, and this is the costlier reader.
    fuzz::require(json::parse(text).has_value(), "only valid JSON loads as a non-empty index");

    const auto saved = home / "walk-index-saved.json";
    fuzz::require(loaded.save_to(saved).has_value(), "a loaded index saves");
    const walk_index::WalkIndex again = walk_index::load_from(saved);
    fuzz::require(again.dirs(walk_index::Walk::DevCache) == loaded.dirs(walk_index::Walk::DevCache),
                  "DevCache records load back unchanged");
    fuzz::require(
        again.dirs(walk_index::Walk::LargeFiles) == loaded.dirs(walk_index::Walk::LargeFiles),
        "LargeFiles records load back unchanged");
    fuzz::require(again.completed_categories() == loaded.completed_categories(),
                  "completed categories load back unchanged");
    return 0;
}
