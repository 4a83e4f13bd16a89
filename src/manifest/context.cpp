/*
 * Assembles the application's fixed description from constants: the main window, the updater
 * settings as the JSON object stored under plugins, the embedded window icon, package details and
 * the resolved capability. build_app_context only combines these with the asset table it is
 * handed; build_app_context_on_thread runs it on a large-stack thread and turns any failure into a
 * message and exit status 101.
 */
#include "manifest/context.hpp"

#include <cstdio>
#include <iostream>
#include <optional>

#include "manifest/window_icon.hpp"
#include "platform/writer_guard.hpp"

namespace brindle::manifest {

// Made with Debian's minisign (`minisign -G`); the secret key was never kept in the repository.
const std::string_view kUpdaterPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNkJEQTdGMjNCODg3ODI4MQpSV1NCZ29lNEkzL2Fh"
    "ODRma0VPcnBYYVRHN21sdFljQVUyb3hYSkMwWmhqQ2l3YVkwMys4SEZySgo=";

namespace {

// 8 × 1024 × 1024 = 8,388,608 bytes; the failure message below spells this as 8MiB, so change both
// together.
constexpr std::size_t kStackBytes = 8 * 1024 * 1024;

// The starting size 510 × 920 equals the maximum; fields not set here keep WindowManifest's
// defaults, such as resizable false.
WindowManifest main_window() {
    WindowManifest window;
    window.label = "main";
    window.create_at_start = true;
    window.start_asset = "index.html";
    window.title = "Brindle";
    window.width = 510;
    window.height = 920;
    window.min_width = 400;
    window.min_height = 520;
    window.max_width = 510;
    window.max_height = 920;
    window.background_color = {0, 0, 0, 0};
    // start_address must use the lock's own scheme and name the start asset, which the asset table
    // serves as "/index.html".
    window.content_lock = {.scheme = "brindle",
                           .start_address = "brindle://localhost/index.html",
                           .subframes_locked = true,
                           .new_windows_refused = true,
                           .file_drops_refused = true,
                           .developer_extras = false};
    return window;
}

// A build for testing or for whoever publishes releases may serve the manifest elsewhere.
#ifdef BRINDLE_UPDATER_ENDPOINT
constexpr const char* kUpdaterEndpoint = BRINDLE_UPDATER_ENDPOINT;
#else
constexpr const char* kUpdaterEndpoint = "https://releases.brindle.app/release/latest.json";
#endif

UpdaterManifest updater() {
    return {.endpoint = kUpdaterEndpoint,
            .pubkey = std::string(kUpdaterPublicKey),
            .windows_install_mode = "passive"};
}

}  // namespace

// kAppVersion {0, 1, 5} gives "0.1.5", with no padding or suffix.
std::string Version::text() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// Value keeps insertion order, so the keys come out as listed; the single endpoint becomes a
// one-element array.
json::Value UpdaterManifest::to_json() const {
    json::Value out = json::Value::object();
    out["endpoints"] = json::Value::array({endpoint});
    out["pubkey"] = pubkey;
    json::Value windows = json::Value::object();
    windows["installMode"] = windows_install_mode;
    out["windows"] = std::move(windows);
    return out;
}

// First match wins; the pointer aims into manifest.windows and holds only while this context lives
// unmoved.
const WindowManifest* AppContext::window(std::string_view label) const {
    for (const WindowManifest& window : manifest.windows)
        if (window.label == label) return &window;
    return nullptr;
}

AppContext build_app_context(AssetTable assets) {
    AppManifest manifest;
    manifest.product_name = "Brindle";
    manifest.version = kAppVersion;
    manifest.identifier = std::string(kAppIdentifier);
    manifest.windows = {main_window()};
    manifest.content_security_policy = std::nullopt;
    manifest.plugins = json::Value::object();
    manifest.plugins["updater"] = updater().to_json();
    manifest.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                             "icons/icon.icns", "icons/icon.ico"};
    manifest.build = {.dist_dir = "../dist", .development_url = "http://localhost:1420"};

    const std::string_view icon_bytes = window_icon_bytes();
    platform::RgbaImage icon{
        {icon_bytes.begin(), icon_bytes.end()}, kWindowIconSide, kWindowIconSide};
    PackageInfo package{.name = "Brindle",
                        .version = kAppVersion,
                        .authors = "Brindle",
                        .description = "Brindle — reclaim disk space on developer machines",
                        .package_name = "ambervale"};
    return AppContext{.manifest = std::move(manifest),
                      .assets = std::move(assets),
                      .default_window_icon = std::move(icon),
                      .package = std::move(package),
                      .capability = resolve_main_window_capability()};
}

bool is_development_build() {
#ifdef BRINDLE_DEVELOPMENT_BUILD
    return true;
#else
    return false;
#endif
}

// A development build with an empty development_url falls back to the content lock's start
// address, as does any other build.
std::string start_url(const AppManifest& manifest, const WindowManifest& window,
                      bool development_build) {
    if (development_build && !manifest.build.development_url.empty())
        return manifest.build.development_url;
    return window.content_lock.start_address;
}

AppContext build_app_context_on_thread(AssetTable assets) {
    // Optional because AppContext cannot be default-built (AssetTable needs its arguments), so it
    // is only made inside the thread.
    std::optional<AppContext> built;
    std::string failure;
    auto ran = platform::run_on_thread_with_stack(kStackBytes, [&] {
        // Exceptions are caught inside the thread and their text kept in failure, so they are
        // reported below instead of escaping the thread's function.
        try {
            built.emplace(build_app_context(std::move(assets)));
        } catch (const std::exception& error) {
            failure = error.what();
        } catch (...) {
            failure = "unknown error";
        }
    });
    // When the thread never started, built is empty too, so this check must come first to name the
    // right cause.
    if (!ran) {
        std::cerr << "unable to create thread with 8MiB stack\n";
        platform::end_process(101);
    }
    if (!built) {
        std::cerr << "generated application context panicked during creation: " << failure << '\n';
        platform::end_process(101);
    }
    return std::move(*built);
}

}  // namespace brindle::manifest
