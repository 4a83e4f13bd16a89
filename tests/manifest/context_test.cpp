/*
 * Tests the app context built from the embedded assets: the manifest's constants, the updater
 * plugin's settings and the start address. context() builds the context once, on first use,
 * through build_app_context_on_thread and shares it across all the tests.
 */
#include "manifest/context.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "json/strict.hpp"
#include "manifest/embedded.hpp"
#include "platform/updater/minisign.hpp"

namespace brindle::manifest {
namespace {

const AppContext& context() {
    // A function-local static, so it is built on first use and kept for the rest of the process.
    static const AppContext built = build_app_context_on_thread(embedded_assets());
    return built;
}

TEST(AppContext, ConstantsOfTheBuiltContext) {
    const AppContext& app = context();
    const AppManifest& m = app.manifest;
    ASSERT_EQ(m.windows.size(), 1u);
    const WindowManifest& w = m.windows[0];
    struct Row {
        const char* what;
        std::string got;
        std::string expected;
    };
    // Booleans become true or false text and sizes are cut to whole numbers, so each row compares
    // plain strings.
    const auto yes = [](bool b) { return std::string(b ? "true" : "false"); };
    const auto num = [](double d) { return std::to_string(static_cast<long>(d)); };
    // Each row is named so that a failure shows which constant changed. The flags are joined in
    // the listed member order, so one string pins all nineteen of them.
    const Row rows[] = {
        {"product", m.product_name, "Brindle"},
        {"version", m.version.text(), "0.1.5"},
        {"identifier", m.identifier, "com.ambervale.app"},
        {"csp", yes(m.content_security_policy.has_value()), "false"},
        {"package",
         app.package.name + "|" + app.package.version.text() + "|" + app.package.authors + "|" +
             app.package.package_name,
         "Brindle|0.1.5|Brindle|ambervale"},
        {"description", app.package.description,
         "Brindle \xe2\x80\x94 reclaim disk space on developer machines"},
        {"label", w.label, "main"},
        {"start", w.start_asset, "index.html"},
        {"title", w.title, "Brindle"},
        {"size", num(w.width) + "x" + num(w.height), "510x920"},
        {"min", num(w.min_width) + "x" + num(w.min_height), "400x520"},
        {"max", num(w.max_width) + "x" + num(w.max_height), "510x920"},
        {"flags",
         yes(w.create_at_start) + yes(w.centered) + yes(w.resizable) + yes(w.maximizable) +
             yes(w.minimizable) + yes(w.closable) + yes(w.fullscreen) + yes(w.maximized) +
             yes(w.focused) + yes(w.focusable) + yes(w.transparent) + yes(w.visible) +
             yes(w.decorations) + yes(w.always_on_top) + yes(w.always_on_bottom) +
             yes(w.visible_on_all_workspaces) + yes(w.content_protected) + yes(w.skip_taskbar) +
             yes(w.shadow),
         "truefalsefalsetruetruetruefalsefalsetruetruetruefalsefalsetruefalsefalsefalsetruetrue"},
        {"background",
         std::to_string(w.background_color.red + w.background_color.green +
                        w.background_color.blue + w.background_color.alpha),
         "0"},
        {"lock",
         w.content_lock.scheme + " " + w.content_lock.start_address + " " +
             yes(w.content_lock.subframes_locked) + yes(w.content_lock.new_windows_refused) +
             yes(w.content_lock.file_drops_refused) + yes(w.content_lock.developer_extras),
         "brindle brindle://localhost/index.html truetruetruefalse"},
        {"dev url", m.build.development_url, "http://localhost:1420"},
        {"icons", std::to_string(m.bundle_icons.size()) + " " + m.bundle_icons.front(),
         "5 icons/32x32.png"},
        {"window icon",
         std::to_string(app.default_window_icon.width) + "x" +
             std::to_string(app.default_window_icon.height) + " " +
             std::to_string(app.default_window_icon.pixels.size()),
         "32x32 4096"},
    };
    for (const Row& row : rows) EXPECT_EQ(row.got, row.expected) << row.what;
}

TEST(AppContext, UpdaterKeysInOrderWithAnHttpsEndpointAndAMinisignKey) {
    // plugins holds only the updater entry, and its keys are iterated in the order compared below.
    const json::Value& updater = context().manifest.plugins.at("updater");
    ASSERT_EQ(context().manifest.plugins.size(), 1u);
    std::vector<std::string> keys;
    for (const auto& [key, value] : updater.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"endpoints", "pubkey", "windows"}));
    ASSERT_EQ(updater.at("endpoints").size(), 1u);
    const std::string endpoint = updater.at("endpoints")[0].get<std::string>();
    EXPECT_TRUE(endpoint.starts_with("https://")) << endpoint;
    EXPECT_TRUE(endpoint.ends_with("/release/latest.json")) << endpoint;
    EXPECT_EQ(endpoint.find('/', 8), endpoint.size() - std::string("/release/latest.json").size());
    EXPECT_EQ(json::dump(updater.at("windows")), R"({"installMode":"passive"})");

    const std::string pubkey = updater.at("pubkey").get<std::string>();
    EXPECT_EQ(pubkey.size(), 152u);
    // read_public_key parses the key text. Its comment must name the key id, and the raw key must
    // be 32 bytes.
    auto key = platform::updater::read_public_key(pubkey);
    ASSERT_TRUE(key) << key.error();
    EXPECT_EQ(key->comment, "untrusted comment: minisign public key " + key->key_id);
    EXPECT_EQ(key->ed25519.size(), 32u);
}

TEST(AppContext, StartsOnlyFromTheAppSchemeOutsideDevelopmentBuilds) {
    const AppManifest& m = context().manifest;
    // Outside development the start address uses the app scheme; with the flag set it is the
    // development URL. This build is not a development build.
    EXPECT_EQ(start_url(m, m.windows[0], false), "brindle://localhost/index.html");
    EXPECT_EQ(start_url(m, m.windows[0], true), "http://localhost:1420");
    EXPECT_FALSE(is_development_build());
    // The start asset must be present in the context's assets under a leading slash.
    EXPECT_NE(context().assets.find("/" + m.windows[0].start_asset), nullptr);
}

}  // namespace
}  // namespace brindle::manifest
