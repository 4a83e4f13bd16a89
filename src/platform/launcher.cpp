#include "platform/launcher.hpp"

#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/file_stat.hpp"
#include "platform/process.hpp"

namespace brindle::platform {

namespace {

struct Program {
    std::string_view bundle;
    std::string_view program;
};

// The program each application's packages put on the search path. Arc has none here.
constexpr Program kPrograms[] = {
    {"/Applications/Google Chrome.app", "google-chrome"},
    {"/Applications/Microsoft Edge.app", "microsoft-edge"},
    {"/Applications/Brave Browser.app", "brave-browser"},
    {"/Applications/Vivaldi.app", "vivaldi"},
    {"/Applications/Chromium.app", "chromium"},
    {"/Applications/Opera.app", "opera"},
    {"/Applications/Firefox.app", "firefox"},
};

}  // namespace

std::expected<int, LaunchFailure> launch_application(const std::string& bundle,
                                                     std::span<const std::string> args) {
    for (const Program& known : kPrograms) {
        if (known.bundle != bundle) continue;
        ProcessRequest request{.program = std::string(known.program),
                               .args = std::vector<std::string>(args.begin(), args.end()),
                               .detached = true};
        auto started = run_process(request);
        if (!started) return std::unexpected(LaunchFailure{request.program, started.error()});
        return started->exit_code;
    }
    return std::unexpected(LaunchFailure{bundle, error_text(ENOENT)});
}

}  // namespace brindle::platform
