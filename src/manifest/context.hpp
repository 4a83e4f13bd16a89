#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/value.hpp"
#include "manifest/assets.hpp"
#include "manifest/capability.hpp"
#include "platform/desktop.hpp"

// What the application is before any of its code runs: identity, the one window, the updater's
// configuration, the window's permissions and the embedded interface. Built once at start-up.
namespace brindle::manifest {

struct Version {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
    std::string text() const;
};

// The application's version: the manifest's and the package's, and what `brindle --version`
// says.
inline constexpr Version kAppVersion{0, 1, 5};

struct PackageInfo {
    std::string name;
    Version version;
    std::string authors;
    std::string description;
    std::string package_name;
};

// What the web view may load, enforced by the desktop layer for the window: a property of the
// window, since the page can delete any path and ships no content-security policy. Only the
// application's own scheme loads, in the top frame and in every subframe; other navigations, new
// windows and file drops are refused; developer extras stay off. The development address is
// loaded only by a development build (`start_url`).
struct ContentLock {
    std::string scheme;         // "brindle"
    std::string start_address;  // "brindle://localhost/index.html"
    bool subframes_locked = true;
    bool new_windows_refused = true;
    bool file_drops_refused = true;
    bool developer_extras = false;
};

// The one window. Sizes are logical points.
struct WindowManifest {
    std::string label;
    bool create_at_start = true;
    std::string start_asset;  // "index.html", served from the asset table as "/index.html"
    std::string title;
    double width = 0, height = 0;
    double min_width = 0, min_height = 0;
    double max_width = 0, max_height = 0;
    bool centered = false;
    bool resizable = false;
    bool maximizable = true, minimizable = true, closable = true;
    bool fullscreen = false, maximized = false;
    bool focused = true, focusable = true;
    bool transparent = true;
    bool visible = false;
    bool decorations = false;
    bool always_on_top = true;
    bool always_on_bottom = false, visible_on_all_workspaces = false, content_protected = false;
    bool skip_taskbar = true;
    bool shadow = true;
    platform::Rgba background_color;
    ContentLock content_lock;
};

// The updater's configuration, kept as the JSON object the updater reads.
struct UpdaterManifest {
    std::string endpoint;  // HTTPS, path "/release/latest.json"
    std::string pubkey;    // Base64 of a two-line minisign public-key file
    std::string windows_install_mode;
    // {"endpoints": [...], "pubkey": ..., "windows": {"installMode": ...}}, keys in that order.
    json::Value to_json() const;
};

struct BuildManifest {
    std::string dist_dir;         // "../dist"
    std::string development_url;  // "http://localhost:1420"
};

// The application's identifier, also its name on the session bus.
inline constexpr std::string_view kAppIdentifier = "com.ambervale.app";

struct AppManifest {
    std::string product_name;
    Version version;
    std::string identifier;
    std::vector<WindowManifest> windows;
    std::optional<std::string> content_security_policy;  // none: see `ContentLock`
    json::Value plugins;                                 // {"updater": {...}}
    std::vector<std::string> bundle_icons;
    BuildManifest build;
};

struct AppContext {
    AppManifest manifest;
    AssetTable assets;
    platform::RgbaImage default_window_icon;  // 32 × 32 RGBA
    PackageInfo package;
    MainWindowCapability capability;

    // The window definition labelled `label`, or null.
    const WindowManifest* window(std::string_view label) const;
};

// The updater's public key, the Base64 of a minisign public-key file.
extern const std::string_view kUpdaterPublicKey;

// Builds the whole context around `assets` (normally `embedded_assets()`). Pure: reads no file,
// no environment, no network.
AppContext build_app_context(AssetTable assets);

// Whether this executable was configured as a development build (BRINDLE_DEVELOPMENT_BUILD).
bool is_development_build();

// Where the window starts: the development address only when `development_build`, else the
// content lock's own start address.
std::string start_url(const AppManifest& manifest, const WindowManifest& window,
                      bool development_build);

// Builds the context on a thread of its own with an 8 MiB stack and waits for it, as start-up
// does. When the thread cannot start the process stops with "unable to create thread with 8MiB
// stack"; when building throws, "generated application context panicked during creation: " and
// the text go to standard error and the process exits with status 101.
AppContext build_app_context_on_thread(AssetTable assets);

}  // namespace brindle::manifest
