#include "scanner/folder_item.hpp"

#include "platform/file_stat.hpp"
#include "scanner/util.hpp"

namespace brindle::scanner {

std::optional<std::uint64_t> whole_folder_size(const std::filesystem::path& folder,
                                               ScopeList scope) {
    if (!platform::file_stat(folder, true)) return std::nullopt;
    if (scope && !util::path_touches_any(folder, *scope)) return std::nullopt;
    const std::uint64_t bytes = util::dir_size_cached(folder).bytes;
    if (bytes == 0) return std::nullopt;
    return bytes;
}

}  // namespace brindle::scanner
