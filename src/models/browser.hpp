#pragma once

#include <optional>
#include <string>

#include "models/enums.hpp"

namespace brindle::models {

// Which browser, and which of its profiles, to open on its clear-browsing-data page.
struct BrowserCleanerRequest {
    BrowserKind kind = BrowserKind::Chrome;
    std::optional<std::string> profile_directory;

    bool operator==(const BrowserCleanerRequest&) const = default;
};

// Whether the browser was launched; `message` is none after a plain successful launch.
struct BrowserCleanerResult {
    bool opened = false;
    std::optional<std::string> message;

    bool operator==(const BrowserCleanerResult&) const = default;
};

}  // namespace brindle::models
