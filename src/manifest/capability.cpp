/*
 * Holds fixed tables of platform operation names, grouped by permission set, and turns them into
 * the main window's capability. resolve_main_window_capability walks the twelve default sets in
 * array order, then the extra window actions, collecting each name once; admits and opener_allows
 * answer queries against that result by linear search. Every name is a view of a string literal,
 * so the spans and views handed out stay valid for the whole run.
 */
#include "manifest/capability.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace brindle::manifest {
namespace {

using Ops = std::string_view;

// Names carry their full group prefix because admits compares whole strings; a name spelled
// differently from what the page sends is never admitted.
constexpr Ops kApp[] = {
    "platform.app.identifier",       "platform.app.name",
    "platform.app.version",          "platform.app.bundleType",
    "platform.app.frameworkVersion", "platform.app.supportsMultipleWindows",
    "platform.app.registerListener", "platform.app.removeListener",
};
constexpr Ops kEvent[] = {
    "platform.event.emit",
    "platform.event.emitTo",
    "platform.event.listen",
    "platform.event.unlisten",
};
constexpr Ops kImage[] = {
    "platform.image.new",  "platform.image.fromBytes", "platform.image.fromPath",
    "platform.image.rgba", "platform.image.size",
};
constexpr Ops kPath[] = {
    "platform.path.basename", "platform.path.dirname",
    "platform.path.extname",  "platform.path.isAbsolute",
    "platform.path.join",     "platform.path.normalize",
    "platform.path.resolve",  "platform.path.resolveDirectory",
};
constexpr Ops kResources[] = {"platform.resources.close"};
constexpr Ops kWebview[] = {
    "platform.webview.getAllWebviews",
    "platform.webview.toggleDevtools",
    "platform.webview.position",
    "platform.webview.size",
};
constexpr Ops kMenu[] = {
    "platform.menu.new",
    "platform.menu.createDefault",
    "platform.menu.append",
    "platform.menu.prepend",
    "platform.menu.insert",
    "platform.menu.remove",
    "platform.menu.removeAt",
    "platform.menu.items",
    "platform.menu.get",
    "platform.menu.popup",
    "platform.menu.setAsAppMenu",
    "platform.menu.setAsWindowMenu",
    "platform.menu.setAsWindowsMenu",
    "platform.menu.setAsHelpMenu",
    "platform.menu.text",
    "platform.menu.setText",
    "platform.menu.isEnabled",
    "platform.menu.setEnabled",
    "platform.menu.setAccelerator",
    "platform.menu.isChecked",
    "platform.menu.setChecked",
    "platform.menu.setIcon",
};
constexpr Ops kTray[] = {
    "platform.tray.new",
    "platform.tray.getById",
    "platform.tray.removeById",
    "platform.tray.setIcon",
    "platform.tray.setIconAsTemplate",
    "platform.tray.setMenu",
    "platform.tray.setTitle",
    "platform.tray.setTooltip",
    "platform.tray.setVisible",
    "platform.tray.setShowMenuOnLeftClick",
    "platform.tray.setMenuOnLeftClick",
    "platform.tray.setTempDirPath",
};
// The window group's default set: queries and the maximise toggle, no action.
constexpr Ops kWindow[] = {
    "platform.window.getAllWindows",
    "platform.window.scaleFactor",
    "platform.window.innerPosition",
    "platform.window.outerPosition",
    "platform.window.innerSize",
    "platform.window.outerSize",
    "platform.window.isFullscreen",
    "platform.window.isMinimized",
    "platform.window.isMaximized",
    "platform.window.isFocused",
    "platform.window.isDecorated",
    "platform.window.isResizable",
    "platform.window.isMaximizable",
    "platform.window.isMinimizable",
    "platform.window.isClosable",
    "platform.window.isVisible",
    "platform.window.isEnabled",
    "platform.window.isAlwaysOnTop",
    "platform.window.isVisibleOnAllWorkspaces",
    "platform.window.isContentProtected",
    "platform.window.title",
    "platform.window.theme",
    "platform.window.currentMonitor",
    "platform.window.primaryMonitor",
    "platform.window.monitorFromPoint",
    "platform.window.availableMonitors",
    "platform.window.cursorPosition",
    "platform.window.toggleMaximize",
};
// Kept out of kDefaultSets so the window group's default set stays query-only; these eight reach
// the capability only through the second loop of resolve_main_window_capability.
constexpr Ops kWindowActions[] = {
    "platform.window.hide",          "platform.window.show",       "platform.window.setFocus",
    "platform.window.setPosition",   "platform.window.setSize",    "platform.window.setSkipTaskbar",
    "platform.window.startDragging", "platform.window.unminimize",
};
constexpr Ops kOpener[] = {"platform.opener.openUrl", "platform.opener.revealItemInDir"};
constexpr Ops kProcess[] = {"platform.process.exit", "platform.process.restart"};
constexpr Ops kUpdater[] = {
    "platform.updater.check",
    "platform.updater.download",
    "platform.updater.downloadAndInstall",
    "platform.updater.install",
};

// The count is spelled out: adding a set without raising 12 fails to compile, while removing one
// leaves a trailing entry with an empty group and no operations.
constexpr std::array<PermissionSet, 12> kDefaultSets{{
    {"app", kApp},
    {"event", kEvent},
    {"image", kImage},
    {"path", kPath},
    {"resources", kResources},
    {"webview", kWebview},
    {"menu", kMenu},
    {"tray", kTray},
    {"window", kWindow},
    {"opener", kOpener},
    {"process", kProcess},
    {"updater", kUpdater},
}};

// A URI scheme's first character must be a letter; later ones may also be digits, '+', '-' or '.'.
// The cast keeps bytes above 127 from reaching isalpha and isdigit as negative values.
bool scheme_char(char c, bool first) {
    const auto byte = static_cast<unsigned char>(c);
    return std::isalpha(byte) ||
           (!first && (std::isdigit(byte) || c == '+' || c == '-' || c == '.'));
}

}  // namespace

std::span<const PermissionSet> default_permission_sets() { return kDefaultSets; }

std::span<const std::string_view> added_window_actions() { return kWindowActions; }

bool MainWindowCapability::admits(std::string_view window_label, std::string_view operation) const {
    // Both checks are exact string comparisons; the label is not matched as a pattern.
    if (std::ranges::find(windows, window_label) == windows.end()) return false;
    return std::ranges::find(operations, operation) != operations.end();
}

bool MainWindowCapability::opener_allows(std::string_view address) const {
    // The scheme is everything before the first colon. "HTTPS:x" yields "https" and passes;
    // "c:\dir" yields "c", which is not listed; "2fa:x" fails on its first character; ":x" has no
    // scheme.
    const std::size_t colon = address.find(':');
    if (colon == 0 || colon == std::string_view::npos) return false;
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        if (!scheme_char(address[i], i == 0)) return false;
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(address[i])));
    }
    return std::ranges::find(opener_schemes, scheme) != opener_schemes.end();
}

MainWindowCapability resolve_main_window_capability() {
    MainWindowCapability capability;
    capability.identifier = "main-capability";
    capability.windows = {"main"};
    // Appends only names not yet present, so a name in two tables keeps its first position and
    // appears once.
    const auto add = [&](std::string_view operation) {
        if (std::ranges::find(capability.operations, operation) == capability.operations.end())
            capability.operations.push_back(operation);
    };
    for (const PermissionSet& set : kDefaultSets)
        for (std::string_view operation : set.operations) add(operation);
    for (std::string_view operation : kWindowActions) add(operation);
    // Lower case because opener_allows lowers the scheme it extracts; an upper-case entry here
    // would never match.
    capability.opener_schemes = {"mailto", "tel", "http", "https"};
    return capability;
}

}  // namespace brindle::manifest
