#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/gtk_layer.hpp"

namespace brindle::testing::gtk {

using namespace std::chrono_literals;

// Spins the default main context until `done` holds or `deadline` passes; whether it held.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds deadline = 30s);

// Spins the default main context for `span`.
void spin_for(std::chrono::milliseconds span);

// Runs `body` in the page as the body of an async function and gives its value as JSON text, or
// the script's error message.
std::expected<std::string, std::string> run_script(WebKitWebView* view, const std::string& body);

// A context whose asset table is made of the files `files` names (key without the leading "/",
// text), packed as the build packs the interface.
std::shared_ptr<const manifest::AppContext> context_of(
    const std::filesystem::path& dist,
    const std::vector<std::pair<std::string, std::string>>& files);

// Runs `program` with `args` and gives its exit status and what it wrote.
struct Run {
    int status = -1;
    std::string output;
};
Run run(const std::string& program, std::vector<std::string> args);

// The path of this test program, for runs of its own application mode.
std::string self_path();

}  // namespace brindle::testing::gtk
