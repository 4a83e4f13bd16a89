#include "shell/chrome.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_desktop.hpp"

namespace brindle::shell {
namespace {

using testing::FakeWindow;

TEST(TransparentChrome, TheWindowThenTheViewGoTransparentThenTheCornersShadowAndMaterial) {
    FakeWindow window;
    apply_transparent_chrome(window);
    EXPECT_EQ(window.calls(), (std::vector<std::string>{
                                  "set_background_color 0 0 0 0",
                                  "set_webview_background_color 0 0 0 0", "set_corner_radius 14",
                                  "set_shadow on", "set_effects header-view active radius 14"}));
}

// A window that refuses a transparent background keeps its view as it was; every other failure
// is dropped and the rest still goes out.
TEST(TransparentChrome, FailuresAreDropped) {
    FakeWindow window;
    for (const char* call : {"set_background_color", "set_corner_radius", "set_shadow"})
        window.fail(call);
    apply_transparent_chrome(window);
    EXPECT_EQ(window.calls(), (std::vector<std::string>{
                                  "set_background_color 0 0 0 0", "set_corner_radius 14",
                                  "set_shadow on", "set_effects header-view active radius 14"}));
}

}  // namespace
}  // namespace brindle::shell
