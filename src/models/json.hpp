#pragma once

// The JSON forms of the model records (every record and enumeration of `models`).
//
// Writers produce every declared key in declaration order, an absent optional as null, texts
// that are not valid UTF-8 made lossy, non-ASCII written raw; they never throw.
// Readers follow the strict rules of `json::Table` (see json/table.hpp) and return the
// user-visible error text ("missing field `sizeBytes`", "duplicate field `id`", ...).
//
//     std::string line = models::to_json(item);                      // {"id":"...",...}
//     std::string list = models::to_json_list<models::ScanItem>(items);
//     auto config = models::from_json<models::ScanConfig>(text);     // expected<ScanConfig>
//
// Writers exist for every record; readers only for ScanItem, ScanSummary, CategorySummary,
// ScanConfig, StoreEntry, FolderListing, SubfolderEntry, FolderFilesAggregate,
// BrowserCleanerRequest and the enumerations Category, Verdict, StoreKind and BrowserKind.
// Using another type links to nothing.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "json/value.hpp"
#include "models/browser.hpp"
#include "models/deletion.hpp"
#include "models/disk.hpp"
#include "models/enums.hpp"
#include "models/events.hpp"
#include "models/folders.hpp"
#include "models/maintenance.hpp"
#include "models/scan.hpp"
#include "models/stores.hpp"

namespace brindle::models {

// The compact JSON text of `record`: no whitespace between tokens.
template <class R>
std::string to_json(const R& record);

// The indented JSON text of `record` (two spaces per level, no trailing newline).
template <class R>
std::string to_json_pretty(const R& record);

// A compact JSON array of `records`, in their order. Name the type: to_json_list<ScanItem>(v).
template <class R>
std::string to_json_list(std::span<const R> records);

// `record` as a JSON value, for embedding in a larger document.
template <class R>
json::Value to_value(const R& record);

// Reads a record from JSON text; any error (syntax, duplicate key, missing or mistyped field)
// rejects the whole text.
template <class R>
std::expected<R, std::string> from_json(std::string_view text);

// Reads a record from an already-parsed value, by the same rules as `from_json`.
template <class R>
std::expected<R, std::string> from_value(const json::Value& value);

}  // namespace brindle::models
