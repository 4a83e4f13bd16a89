#pragma once

#include <filesystem>
#include <string_view>

#include "models/scan.hpp"
#include "scanner/large_files_texts.hpp"
#include "scanner/scope.hpp"

namespace brindle::scan_cache {

// The description the large-files scanner gives the installers and archives it finds directly in
// the Downloads folder, which tells those items apart from the walk's.
using scanner::large_files::kDownloadsPassDescription;

// Whether a scan of `category` limited to `scope` replaces the old item `item`, so that the item
// goes before the scan's new items come in: each path then appears once within the category and
// what the scan did not look at stays. Paths are compared by components (paths::is_within).
//
// - Items of other categories: never.
// - No scope, or an empty list: every item of the category.
// - An item at or under a scope path: yes.
// - An item containing a scope path: yes, except in DevCache, whose scoped walk starts at the
//   scope path and never reports an enclosing folder again.
// - In LargeFiles, also the Downloads-pass items (found by their description and their place
//   directly inside `home`/Downloads) when the scan runs the Downloads pass (a scope path at or
//   under the Downloads folder, or above it), since the pass then looks at the whole folder
//   again. An empty `home` turns this rule off.
bool scoped_scan_replaces(models::Category category, scanner::ScopeList scope,
                          const models::ScanItem& item, const std::filesystem::path& home);

}  // namespace brindle::scan_cache
