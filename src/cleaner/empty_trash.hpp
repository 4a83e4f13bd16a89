#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "models/deletion.hpp"

namespace brindle::events {
class EventSink;
}

namespace brindle::cleaner::empty_trash {

// Empties the user's Trash folder (`platform::user_trash_dir` of the home): every entry of its
// `files/`, reported by full path as lossy text in listing order (hidden ones included), is
// measured and removed for good through the deletion loop with its `info/NAME.trashinfo`;
// afterwards what has no partner in `info/` and `expunged/` goes too, but for an info file
// younger than a minute by the file system's clock, which may be a move under way
// (`platform::OpenTrash::remove_leftovers`). An entry that fails part way counts what went. The
// Trash folder (resolved once: a link the user made there is followed as below, and stays),
// `files/` and `info/` are opened once (`platform::OpenTrash`) and everything is done relative to
// them, so a folder swapped for a link meanwhile leads nowhere outside. A missing Trash folder, or
// one with no entries, gives an empty result and no event; a Trash folder that is a link leading
// nowhere is not missing but refused, the link staying. Errors: "No home directory.", and "read
// Trash: " with the cause when the Trash folder, its `files/` or its `info/` cannot be opened or
// listed (a symbolic link in the place of `files/` or `info/` is not followed, nor one at the Trash
// folder or on the way to it but where it leads to the folder the last Trash scan reached through a
// link, `places::reached`; one that leads elsewhere gives `platform::kTrashElsewhereText`, one
// that leads nowhere `platform::kTrashNowhereText` or `platform::kTrashLoopText`). A dry run
// touches nothing.
std::expected<models::DeleteResult, std::string> empty_trash(bool dry_run, events::EventSink& sink);

}  // namespace brindle::cleaner::empty_trash
