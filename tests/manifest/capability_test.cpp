/*
 * Tests the main window's resolved capability: the operations it admits, the default permission
 * sets they are grouped from, which window and operation pairs it admits, and which addresses the
 * opener may open.
 */
#include "manifest/capability.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace brindle::manifest {
namespace {

TEST(MainWindowCapability, AdmitsTheOneHundredAndEightOperationsForMainOnly) {
    const MainWindowCapability capability = resolve_main_window_capability();
    EXPECT_EQ(capability.operations.size(), 108u);
    // The set is the same size as the list, so no operation is listed twice.
    EXPECT_EQ(std::set<std::string_view>(capability.operations.begin(), capability.operations.end())
                  .size(),
              108u);
    EXPECT_EQ(capability.windows, std::vector<std::string>{"main"});

    struct Group {
        std::string_view name;
        std::size_t operations;
    };
    // The group counts sum to 100, and added_window_actions holds 8 more, matching the 108 total.
    const Group groups[] = {{"app", 8},       {"event", 4},   {"image", 5},   {"path", 8},
                            {"resources", 1}, {"webview", 4}, {"menu", 22},   {"tray", 12},
                            {"window", 28},   {"opener", 2},  {"process", 2}, {"updater", 4}};
    const auto sets = default_permission_sets();
    ASSERT_EQ(sets.size(), std::size(groups));
    for (std::size_t i = 0; i < sets.size(); ++i) {
        // Sets must come in exactly this order, and every operation in a set must start with
        // platform., the group name and a dot.
        EXPECT_EQ(sets[i].group, groups[i].name);
        EXPECT_EQ(sets[i].operations.size(), groups[i].operations) << groups[i].name;
        for (std::string_view operation : sets[i].operations)
            EXPECT_TRUE(operation.starts_with("platform." + std::string(groups[i].name) + "."))
                << operation;
    }
    EXPECT_EQ(added_window_actions().size(), 8u);
}

TEST(MainWindowCapability, WhatThePageUsesIsAdmittedAndWindowChangesAreNot) {
    const MainWindowCapability capability = resolve_main_window_capability();
    struct Case {
        std::string_view window;
        std::string_view operation;
        bool admitted;
    };
    // Admission needs the exact window label main, with case matching, and a listed operation.
    // close and setTitle are not admitted, and neither is a bare command name such as
    // get_cached_scan.
    const Case cases[] = {
        {"main", "platform.updater.check", true},
        {"main", "platform.updater.downloadAndInstall", true},
        {"main", "platform.process.restart", true},
        {"main", "platform.window.startDragging", true},
        {"main", "platform.window.toggleMaximize", true},
        {"main", "platform.event.listen", true},
        {"main", "platform.event.unlisten", true},
        {"main", "platform.window.close", false},
        {"main", "platform.window.setTitle", false},
        {"main", "get_cached_scan", false},
        {"other", "platform.updater.check", false},
        {"Main", "platform.updater.check", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(capability.admits(c.window, c.operation), c.admitted)
            << c.window << " " << c.operation;
}

TEST(MainWindowCapability, OpenerScopeIsMailTelephoneAndWeb) {
    const MainWindowCapability capability = resolve_main_window_capability();
    struct Case {
        std::string_view address;
        bool allowed;
    };
    // Only mailto, tel, http and https are allowed, with the scheme matched regardless of case.
    // The app's own scheme, file, javascript, plain paths, an empty scheme or one containing a
    // space, and the empty string are all refused.
    const Case cases[] = {
        {"mailto:someone@example.org", true},
        {"tel:+15551234", true},
        {"http://example.org", true},
        {"HTTPS://example.org/a", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"brindle://localhost/index.html", false},
        {"/usr/bin/true", false},
        {":http", false},
        {"ht tp://x", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(capability.opener_allows(c.address), c.allowed) << c.address;
}

}  // namespace
}  // namespace brindle::manifest
