/*
 * Known browser bundles are launched by mapping them to the program name their packages put on the
 * search path. A path is revealed by asking a file manager on the session bus to show it; if that
 * fails, the opener program is run on the file's parent folder instead. Addresses go straight to
 * the opener, which also runs with inherited output.
 */
#include "platform/launcher.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#include "paths/components.hpp"
#include "platform/file_stat.hpp"
#include "platform/process.hpp"
#include "platform/session_bus.hpp"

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

// The `file://` URI of the absolute `path`, each byte outside the URI's plain characters
// percent-encoded (blanks, "%", control bytes and invalid UTF-8 included).
std::string file_uri(const std::string& path) {
    // With no error out-parameter, a path GLib cannot convert gives null, which becomes an empty
    // string here.
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string text = uri != nullptr ? uri : "";
    g_free(uri);
    return text;
}

// Whether a file manager on the session bus took `uri`.
bool show_in_file_manager(const std::string& uri) {
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed before connecting, so the time spent reaching the bus comes out of the
    // same budget as the method call.
    const auto deadline = Clock::now() + kFileManagerTimeout;
    GDBusConnection* connection = session_bus(kFileManagerTimeout);
    if (connection == nullptr) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The ShowItems arguments are a null-terminated URI list plus an empty string, packed as
    // "(^ass)".
    const char* uris[] = {uri.c_str(), nullptr};
    // The call gets whatever time is left, but never less than 1 ms, so a budget used up while
    // connecting still passes a positive timeout.
    GVariant* reply =
        call_method(connection, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                    "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
                    "()", std::max(left, std::chrono::milliseconds(1)), Activation::Allowed);
    g_object_unref(connection);
    if (reply == nullptr) return false;
    g_variant_unref(reply);
    return true;
}

// Answers with the opener's exit code, or with the error text when the process could not be run.
OpenOutcome run_opener(std::string argument) {
    auto ran = run_process({.program = std::string(kOpenerProgram),
                            .args = {"open", std::move(argument)},
                            .output = ChildOutput::kInherit});
    if (!ran) return std::unexpected(std::move(ran.error()));
    return ran->exit_code;
}

}  // namespace

std::expected<int, LaunchFailure> launch_application(const std::string& bundle,
                                                     std::span<const std::string> args) {
    // The bundle must match an entry's text exactly; an unknown bundle fails with ENOENT under the
    // bundle's own name.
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

OpenOutcome reveal_in_file_manager(std::string_view path) {
    // A NUL byte would cut the path short once it is passed on as a C string.
    if (path.find('\0') != std::string_view::npos) return std::unexpected(error_text(EINVAL));
    if (!path.starts_with('/')) return std::unexpected(std::string("not an absolute path"));
    const std::string item(path);
    if (show_in_file_manager(file_uri(item))) return 0;
    // This falls back to the parent folder, or to "/" when the path has no parent.
    return run_opener(file_uri(paths::parent(item).value_or("/")));
}

OpenOutcome open_address(std::string_view address) {
    // An address starting with '-' is refused so the opener cannot read it as an option.
    if (address.find('\0') != std::string_view::npos || address.starts_with('-'))
        return std::unexpected(error_text(EINVAL));
    return run_opener(std::string(address));
}

}  // namespace brindle::platform
