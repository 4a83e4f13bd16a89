#include "gtk/platform_operations.hpp"

#include <gtest/gtest.h>

#include "gtk/gtk_support.hpp"

namespace brindle::gtk {
namespace {

using testing::gtk::Json;
using testing::gtk::SharedDesktop;

TEST(PlatformOperations, FollowThePermissionSet) {
    auto& shared = SharedDesktop::get();
    const auto outcome = [&](const std::string& name) {
        return shared.eval("try { return ['ok', await window.__ipc.invoke('" + name +
                           "', {})]; } catch (e) { return ['err', e.message]; }");
    };
    EXPECT_EQ(outcome("platform.window.setTitle"),
              Json::array({"err", permission_error_text("platform.window.setTitle")}));
    EXPECT_EQ(outcome("platform.window.close"),
              Json::array({"err", permission_error_text("platform.window.close")}));
    EXPECT_EQ(outcome("platform.window.toggleMaximize"), Json::array({"ok", nullptr}));
    gtk_window_unmaximize(shared.desktop().main_window()->gtk_window());
    EXPECT_EQ(outcome("platform.updater.check"), Json::array({"err", "not supported"}));
    EXPECT_EQ(outcome("platform.process.restart"), Json::array({"err", "not supported"}));
    EXPECT_EQ(outcome("platform.window.startDragging"), Json::array({"ok", nullptr}));
}

}  // namespace
}  // namespace brindle::gtk
