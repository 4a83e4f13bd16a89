#pragma once

#include <string>
#include <vector>

#include "models/deletion.hpp"

namespace brindle::events {
class EventSink;
}

namespace brindle::cleaner::trash {

// Moves `paths` to the Trash (`platform::move_to_trash`, one request per path) through the
// deletion loop, emitting `delete_progress` to `sink`. Paths are checked first
// (`checked_targets`): a refused one fails with its reason and is never measured or moved. A
// moved path counts as freed. Never fails as a whole.
models::DeleteResult move_paths_to_trash(const std::vector<std::string>& paths, bool dry_run,
                                         events::EventSink& sink);

}  // namespace brindle::cleaner::trash
