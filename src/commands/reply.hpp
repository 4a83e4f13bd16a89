#pragma once

#include <expected>
#include <string>

#include "json/table.hpp"
#include "models/tables.hpp"
#include "platform/desktop.hpp"

namespace brindle::commands {

// The reply for a work's outcome: its value in compact JSON through the value's field table, so
// a record reads exactly as it does in the stored files; its error text unchanged.
template <class T>
platform::CommandResult reply_of(const std::expected<T, std::string>& outcome) {
    if (!outcome) return std::unexpected(outcome.error());
    return json::write(*outcome, json::Layout::Compact);
}

inline constexpr std::string_view kNullReply = "null";

}  // namespace brindle::commands
