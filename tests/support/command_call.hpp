#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "commands/dispatch.hpp"

namespace brindle::testing {

// The reply of the command `name` through the dispatcher, which must be there when the call
// returns: the handle's runtime runs tasks inline.
inline platform::CommandResult call_command(const platform::AppHandle& app, const std::string& name,
                                            const std::string& args = "{}") {
    std::optional<platform::CommandResult> answer;
    commands::handle_command(app, name, args,
                             [&](platform::CommandResult result) { answer = std::move(result); });
    EXPECT_TRUE(answer.has_value()) << name << " did not answer at once";
    return answer.value_or(std::unexpected("no answer"));
}

}  // namespace brindle::testing
