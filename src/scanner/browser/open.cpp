/*
 * Turns one cleaner request into at most one started program. Safari is handled through
 * `osascript` running `kSafariScript`. Firefox and the Chromium-family browsers go through the
 * platform launcher: an optional profile argument comes first and the settings page comes last.
 * The profile name is checked before any argument is built. Every outcome, including a launcher
 * that could not start and a non-zero status, becomes a `BrowserCleanerResult` with a message for
 * the user.
 */
#include "scanner/browser/open.hpp"

#include <string>
#include <vector>

#include "platform/launcher.hpp"
#include "platform/process.hpp"

namespace brindle::scanner::browser::open {

namespace {

using models::BrowserCleanerResult;
using models::BrowserKind;

// Where a Chromium-family browser's bundle is and which settings page it is asked to open.
struct Launch {
    std::string_view bundle;
    std::string_view page;
};

// Firefox and Safari return from `open_cleaner` before this is called, so `default` only ever
// gives Chrome's target.
Launch chromium_launch(BrowserKind kind) {
    switch (kind) {
        case BrowserKind::Edge:
            return {"/Applications/Microsoft Edge.app", "edge://settings/clearBrowsingData"};
        case BrowserKind::Brave:
            return {"/Applications/Brave Browser.app", "brave://settings/clearBrowserData"};
        case BrowserKind::Arc:
            return {"/Applications/Arc.app", "chrome://settings/clearBrowserData"};
        case BrowserKind::Vivaldi:
            return {"/Applications/Vivaldi.app", "chrome://settings/clearBrowserData"};
        case BrowserKind::Chromium:
            return {"/Applications/Chromium.app", "chrome://settings/clearBrowserData"};
        case BrowserKind::Opera:
            return {"/Applications/Opera.app", "opera://settings/clearBrowserData"};
        case BrowserKind::Chrome:
        default:
            return {"/Applications/Google Chrome.app", "chrome://settings/clearBrowserData"};
    }
}

constexpr std::string_view kFirefoxBundle = "/Applications/Firefox.app";
constexpr std::string_view kFirefoxPage = "about:preferences#privacy";

constexpr std::string_view kInvalidProfile = "The profile name is not valid.";

// The profile reaches the browser's own command line, where "-x" is an option and "../a" or
// "a/b" a path: only one plain folder name is passed on.
bool is_plain_folder_name(std::string_view name) {
    // "Default" and "Profile 1" pass; "-new", "..", "a/b" and "" are refused.
    return !name.empty() && name != "." && name != ".." && !name.starts_with('-') &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// A failed result always carries a message; a success may carry none.
BrowserCleanerResult failed(std::string message) { return {false, std::move(message)}; }

// The launcher's own error names what it tried and why it failed. A launch that ran but returned a
// non-zero status gives the browser-specific `did_not_launch` text instead.
BrowserCleanerResult launch(std::string_view bundle, std::vector<std::string> args,
                            std::string_view did_not_launch) {
    auto status = platform::launch_application(std::string(bundle), args);
    if (!status)
        return failed("Could not open " + status.error().tried + ": " + status.error().error);
    if (*status != 0) return failed(std::string(did_not_launch));
    return {true, std::nullopt};
}

BrowserCleanerResult empty_safari_caches() {
    // The child's output is inherited rather than captured, and `run_process` waits for the script
    // to finish.
    platform::ProcessRequest request{.program = "osascript",
                                     .args = {"-e", std::string(kSafariScript)},
                                     .output = platform::ChildOutput::kInherit};
    auto ran = platform::run_process(request);
    if (!ran) return failed("Could not drive Safari via AppleScript: " + ran.error());
    // Any non-zero exit of `osascript` is answered with the manual menu route to Empty Caches.
    if (ran->exit_code != 0)
        return failed(
            "Could not send the Empty Caches shortcut. Open Safari \u2192 Settings \u2192 "
            "Advanced \u2192 Show features for web developers, then Develop \u2192 Empty Caches.");
    // Success still carries a hint, since the shortcut's effect is never checked here.
    return {true,
            "Sent Empty Caches to Safari. If nothing happened, enable Safari \u2192 Settings "
            "\u2192 Advanced \u2192 Show features for web developers, then try again."};
}

}  // namespace

// Safari is brought to the front and given 0.4 s before the keystroke, so the shortcut reaches
// Safari and not the application that was in front.
const std::string_view kSafariScript =
    "\n"
    "tell application \"Safari\" to activate\n"
    "delay 0.4\n"
    "tell application \"System Events\"\n"
    "    keystroke \"e\" using {option down, command down}\n"
    "end tell\n";

BrowserCleanerResult open_cleaner(const models::BrowserCleanerRequest& request) {
    if (request.kind == BrowserKind::Safari) return empty_safari_caches();
    const auto& profile = request.profile_directory;
    // A refused profile fails before any argument is built, so nothing is launched.
    if (profile && !is_plain_folder_name(*profile)) return failed(std::string(kInvalidProfile));

    std::vector<std::string> args;
    if (request.kind == BrowserKind::Firefox) {
        if (profile) {
            // Firefox takes the profile as two arguments, "-P" and the name; Chromium browsers
            // take one "--profile-directory=" argument.
            args.push_back("-P");
            args.push_back(*profile);
        }
        args.emplace_back(kFirefoxPage);
        return launch(kFirefoxBundle, std::move(args), "Firefox did not launch successfully.");
    }
    const Launch target = chromium_launch(request.kind);
    if (profile) args.push_back("--profile-directory=" + *profile);
    // The page goes last, after any profile option.
    args.emplace_back(target.page);
    return launch(target.bundle, std::move(args), "Browser did not launch successfully.");
}

}  // namespace brindle::scanner::browser::open
