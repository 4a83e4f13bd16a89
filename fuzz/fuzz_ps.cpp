// `ps -axo comm=` output parsing: the running programs' names, each one non-empty line's part
// after its last "/", lower-cased; a name of at least 2 bytes, asked for as it stands, looks
// running, and nothing looks running when nothing runs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "scanner/system_cache.hpp"
#include "support.hpp"
#include "text/lossy.hpp"
#include "text/lower.hpp"
#include "text/trim.hpp"

using namespace brindle;
namespace system_cache = scanner::system_cache;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view output = fuzz::input(data, size);
    const auto names = system_cache::parse_process_list(output);
    for (const std::string& name : names) {
        fuzz::require(!name.empty(), "a name is never empty");
        fuzz::require(name.find('/') == std::string::npos, "a name is the part after the last /");
        fuzz::require(name.find('\n') == std::string::npos, "a name is within one line");
        fuzz::require(text::is_valid_utf8(name), "a name is valid UTF-8");
        fuzz::require(text::lower_case(name) == name, "a name is lower-cased");
        if (name.size() >= 2 && text::trim_white_space(name) == name &&
            !name.ends_with(".savedstate"))
            fuzz::require(system_cache::name_looks_running(name, names),
                          "a running program's own name looks running");
    }
    // The input also serves as a folder name, asked against nothing running.
    fuzz::require(!system_cache::name_looks_running(output, {}), "nothing runs, nothing matches");
    return 0;
}
