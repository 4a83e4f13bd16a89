// The package-store cache loader on damaged or foreign files: the first byte says whether the
// rest is a kind file (npm's) or `folders.json`. An existing readable file never fails to load:
// what is not valid JSON, or not of the cache's form and version, reads as empty, and what it
// takes writes back to a text that reads as the same cache.

#include <cstddef>
#include <cstdint>

#include "dev_stores/cache.hpp"
#include "json/strict.hpp"
#include "support.hpp"

namespace {

using namespace brindle;
namespace cache = dev_stores::cache;

template <class Store>
void check_round_trip(const Store& store) {
    const std::string written = json::write(store);
    auto again = json::read_text<Store>(written);
    fuzz::require(again.has_value(), "a written cache reads again");
    fuzz::require(*again == store, "a cache read back is the same");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::private_home();
    auto kind = cache::kind_path(models::StoreKind::Npm);
    fuzz::require(kind.has_value(), "the kind file has a path");
    std::filesystem::create_directories(kind->parent_path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text = fuzz::input(data + 1, size - 1);
    // Whether the text is JSON is asked only of what loaded something: most inputs do not.
    const auto valid_json = [&] { return json::parse(text).has_value(); };
    if (data[0] % 2 == 0) {
        fuzz::put_file(*cache::kind_path(models::StoreKind::Npm), text);
        auto read = cache::read_kind(models::StoreKind::Npm);
        fuzz::require(read.has_value(), "a readable kind file loads");
        fuzz::require(read->version == cache::kVersion, "a kind file of another version is empty");
        if (!read->roots.empty()) fuzz::require(valid_json(), "invalid JSON loads as empty");
        check_round_trip(*read);
    } else {
        fuzz::put_file(*cache::folders_path(), text);
        auto read = cache::read_folders();
        fuzz::require(read.has_value(), "a readable folders file loads");
        fuzz::require(read->version == cache::kVersion,
                      "a folders file of another version is empty");
        if (!read->folders.empty()) fuzz::require(valid_json(), "invalid JSON loads as empty");
        check_round_trip(*read);
    }
    return 0;
}
