#pragma once

#include <string>
#include <vector>

#include "cleaner/loop.hpp"
#include "models/deletion.hpp"

namespace brindle::events {
class EventSink;
}

namespace brindle::cleaner::trash {

// Moves guarded targets to the Trash (`platform::move_to_trash`, one request per target, from
// its folder as the guard saw it: `open_seen_parent`) through the deletion loop, emitting
// `delete_progress` to `sink`. A refused target fails with its reason and is never measured or
// moved. A moved path counts as freed.
models::DeleteResult move_targets_to_trash(const std::vector<DeleteTarget>& targets, bool dry_run,
                                           events::EventSink& sink);

// Moves `paths` to the Trash: `move_targets_to_trash` of their `checked_targets`. Never fails as
// a whole.
models::DeleteResult move_paths_to_trash(const std::vector<std::string>& paths, bool dry_run,
                                         events::EventSink& sink);

}  // namespace brindle::cleaner::trash
