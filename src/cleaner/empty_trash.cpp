#include "cleaner/empty_trash.hpp"

#include "cleaner/loop.hpp"
#include "cleaner/permanent.hpp"
#include "platform/file_stat.hpp"
#include "platform/home.hpp"
#include "platform/trash.hpp"
#include "platform/trash_dir.hpp"
#include "text/lossy.hpp"

namespace brindle::cleaner::empty_trash {

std::expected<models::DeleteResult, std::string> empty_trash(bool dry_run,
                                                             events::EventSink& sink) {
    const auto home = platform::home_dir();
    if (!home) return std::unexpected(std::string("No home directory."));
    const std::filesystem::path trash = platform::user_trash_dir(*home);
    if (!platform::file_stat(trash, /*follow_links=*/true)) return models::DeleteResult{};
    auto entries = platform::trash_entries(trash);
    if (!entries) return std::unexpected("read Trash: " + entries.error());
    std::vector<DeleteTarget> targets;
    targets.reserve(entries->size());
    for (std::filesystem::path& entry : *entries) {
        targets.push_back({text::lossy_utf8(entry.native()), std::move(entry), std::nullopt});
    }
    models::DeleteResult result;
    if (!targets.empty()) {
        result = run_deletion_loop(targets, dry_run, sink, [&](const DeleteTarget& target) {
            auto removed = permanent::remove_path(target.on_disk);
            if (removed) platform::remove_trash_info(trash, target.on_disk.filename().native());
            return removed;
        });
    }
    if (!dry_run) platform::remove_trash_leftovers(trash);
    return result;
}

}  // namespace brindle::cleaner::empty_trash
