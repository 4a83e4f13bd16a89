/*
 * Sets one window's chrome through the platform window calls, ignoring each call's result.
 */
#include "shell/chrome.hpp"

namespace brindle::shell {

void apply_transparent_chrome(platform::Window& window) {
    // One all-zero colour serves both the window and the web view.
    constexpr platform::Rgba kClear{0, 0, 0, 0};
    if (window.set_background_color(kClear)) (void)window.set_webview_background_color(kClear);
    (void)window.set_corner_radius(kCornerRadius);
    (void)window.set_shadow(true);
    (void)window.set_effects(
        {platform::EffectMaterial::HeaderView, platform::EffectState::Active, kCornerRadius});
}

}  // namespace brindle::shell
