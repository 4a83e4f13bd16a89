// The configuration reader on a damaged or foreign `config.json`: a configuration or an error
// that names the step ("read config: " for bytes that are not UTF-8, "parse config: " for the
// rest). What it reads writes back to a file that reads as the same configuration, so the
// repairs of older files are made once.

#include <cstddef>
#include <cstdint>

#include "config/config.hpp"
#include "support.hpp"
#include "text/lossy.hpp"

namespace {

using namespace brindle;

std::filesystem::path home;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    home = fuzz::private_home();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::input(data, size);
    const auto file = home / "config.json";
    fuzz::put_file(file, text);
    auto read = config::read_app_config_file(file);
    if (!read) {
        const std::string_view error = read.error();
        if (!text::is_valid_utf8(text)) {
            fuzz::require(error.starts_with("read config: "),
                          "bytes that are not UTF-8 are a read error");
        } else {
            fuzz::require(error.starts_with("parse config: ") && error.size() > 14,
                          "a rejected configuration says why");
        }
        return 0;
    }
    fuzz::require(text::is_valid_utf8(text), "a configuration is read only from UTF-8");
    fuzz::require(read->version != 0, "version 0 is repaired");
    fuzz::require(!read->scan.search_paths.empty(), "no configuration searches nowhere");
    fuzz::put_file(file, config::config_text(*read));
    auto again = config::read_app_config_file(file);
    fuzz::require(again.has_value(), "a written configuration reads again");
    fuzz::require(*again == *read, "a configuration read back is the same");
    return 0;
}
