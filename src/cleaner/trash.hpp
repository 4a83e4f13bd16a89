#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cleaner/loop.hpp"
#include "models/deletion.hpp"

namespace brindle::events {
class EventSink;
}

namespace brindle::cleaner::trash {

// The start of the error of a move that took the entries of a folder one by one and stopped at
// one of them (the Downloads folder): what follows is that entry's path, so part of the folder
// may be gone.
inline constexpr std::string_view kStoppedAtEntryText = "cannot move ";

// Moves guarded targets to the Trash (`platform::move_to_trash`, one request per target, from
// its folder as the guard saw it: `open_seen_parent`) through the deletion loop, emitting
// `delete_progress` to `sink`. A refused target fails with its reason and is never measured or
// moved. A moved path counts as freed what reached the Trash: the moved entry measured where it
// landed. A folder emptied in place (`contents_only`) keeps its place: each entry in it is moved
// on its own, with its own name and info file in the Trash, but those changed since it was
// measured (`permanent::entry_size`); one that vanishes meanwhile counts as gone, the first that
// fails gives the error ("cannot move PATH to the Trash: " and the facility's text), else the
// kept ones `permanent::kept_text`, and what was moved counts. The user's Trash is reached
// through a link on the way to it only where it leads to the folder the last Trash scan reached
// through one (`places::reached`, `platform::move_to_trash`).
models::DeleteResult move_targets_to_trash(const std::vector<DeleteTarget>& targets, bool dry_run,
                                           events::EventSink& sink);

// Moves `paths` to the Trash: `move_targets_to_trash` of their `checked_targets`. Never fails as
// a whole.
models::DeleteResult move_paths_to_trash(const std::vector<std::string>& paths, bool dry_run,
                                         events::EventSink& sink);

// The same, each path reached from the root of the same index, a folder emptied in place keeping
// what changed since the time of the same index in `measured_at` (`checked_targets`).
models::DeleteResult move_paths_to_trash(
    const std::vector<std::string>& paths, const std::vector<std::string>& roots, bool dry_run,
    events::EventSink& sink, const std::vector<std::optional<std::int64_t>>& measured_at = {});

}  // namespace brindle::cleaner::trash
