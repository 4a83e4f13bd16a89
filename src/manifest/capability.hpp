#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brindle::manifest {

// One group of platform operations and the operations its default set admits, named as the page
// invokes them ("platform.window.startDragging").
struct PermissionSet {
    std::string_view group;
    std::span<const std::string_view> operations;
};

// The default sets of the framework's nine core groups and of the opener, process and updater
// plugins, in that order.
std::span<const PermissionSet> default_permission_sets();

// The window actions granted beyond the window group's default set.
std::span<const std::string_view> added_window_actions();

// The resolved permission set of the window "main": which platform operations the page may
// invoke, for which windows, and where the opener may go. The program's own commands lie
// outside it.
struct MainWindowCapability {
    std::string identifier;
    std::vector<std::string> windows;              // window label patterns
    std::vector<std::string_view> operations;      // every admitted operation, once
    std::vector<std::string_view> opener_schemes;  // lower case

    // Whether the window labelled `window_label` may invoke `operation`.
    bool admits(std::string_view window_label, std::string_view operation) const;

    // Whether the opener may open `address`: its scheme (RFC 3986, compared without regard to
    // case) is one of `opener_schemes`.
    bool opener_allows(std::string_view address) const;
};

// The default sets, then the added window actions, for the pattern "main", with the opener
// scope mailto, tel, http and https.
MainWindowCapability resolve_main_window_capability();

}  // namespace brindle::manifest
