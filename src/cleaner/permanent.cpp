#include "cleaner/permanent.hpp"

#include "cleaner/loop.hpp"
#include "cleaner/path_checks.hpp"
#include "paths/text.hpp"
#include "platform/file_stat.hpp"
#include "platform/remove_tree.hpp"
#include "scanner/util.hpp"

namespace brindle::cleaner::permanent {

std::uint64_t path_size(const std::filesystem::path& path) {
    // Only the link goes, so only the link counts.
    const std::string text(paths::without_trailing_separators(path.native()));
    if (auto st = platform::file_stat(text, /*follow_links=*/false);
        st && st->type == platform::FileType::Symlink) {
        return st->size;
    }
    return scanner::util::dir_size_cached(path).bytes;
}

std::expected<void, std::string> remove_path(const std::filesystem::path& path) {
    if (const int error = platform::remove_tree(path); error != 0) {
        return std::unexpected(platform::os_error_text(error));
    }
    return {};
}

models::DeleteResult delete_paths_permanently(const std::vector<std::string>& paths, bool dry_run,
                                              events::EventSink& sink) {
    return run_deletion_loop(checked_targets(paths), dry_run, sink, [](const DeleteTarget& target) {
        return remove_path(target.on_disk);
    });
}

}  // namespace brindle::cleaner::permanent
