/*
 * Maps the browser-cleaner request and result to JSON objects with camel-case keys; only
 * profileDirectory is marked kMayBeAbsent. Each table is built on first use and allocated with new
 * and never deleted, so the returned reference stays valid through static destruction.
 */
#include "models/browser.hpp"

#include "models/tables.hpp"

namespace brindle::models {

const json::Table<BrowserCleanerRequest>& json_table(json::Tag<BrowserCleanerRequest>) {
    static const auto& table = *new json::Table<BrowserCleanerRequest>(
        "BrowserCleanerRequest",
        {
            json::field("kind", &BrowserCleanerRequest::kind),
            json::field("profileDirectory", &BrowserCleanerRequest::profile_directory,
                        json::kMayBeAbsent),
        });
    return table;
}

const json::Table<BrowserCleanerResult>& json_table(json::Tag<BrowserCleanerResult>) {
    static const auto& table = *new json::Table<BrowserCleanerResult>(
        "BrowserCleanerResult", {
                                    json::field("opened", &BrowserCleanerResult::opened),
                                    json::field("message", &BrowserCleanerResult::message),
                                });
    return table;
}

}  // namespace brindle::models
