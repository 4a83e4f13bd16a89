#pragma once

#include <string_view>

#include "models/browser.hpp"

namespace brindle::scanner::browser::open {

// The AppleScript that brings Safari to the front and sends it Option-Command-E (Empty Caches).
extern const std::string_view kSafariScript;

// Starts the browser's own cache clearing: a Chromium-family browser or Firefox as a new
// instance on its clear-browsing-data or privacy page (for one profile when `profile_directory`
// is given), Safari through `osascript`, waiting for the script. A profile that is not one
// plain folder name starts nothing. Every problem is reported in the result; starts at most one
// child and shares no state, so calls may run at once.
models::BrowserCleanerResult open_cleaner(const models::BrowserCleanerRequest& request);

}  // namespace brindle::scanner::browser::open
