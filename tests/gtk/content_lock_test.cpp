#include "gtk/content_lock.hpp"

#include <gtest/gtest.h>

#include "gtk/gtk_support.hpp"

namespace brindle::gtk {
namespace {

using namespace std::chrono_literals;
using testing::gtk::SharedDesktop;
using testing::gtk::spin_until;

TEST(ContentLock, NavigationLeavesOnlyForOurScheme) {
    auto& shared = SharedDesktop::get();
    const auto refused = [&] { return shared.desktop().content_lock().refused_navigations(); };
    // WebKit itself keeps a page of ours from a file: address; the lock stands behind it.
    shared.eval("location.href = 'file:///etc/hostname'; return null;");
    testing::gtk::spin_for(500ms);
    EXPECT_EQ(std::string(webkit_web_view_get_uri(shared.view())),
              "brindle://localhost/index.html");
    const int top = refused();
    shared.eval("location.href = 'https://example.invalid/'; return null;");
    EXPECT_TRUE(spin_until([&] { return refused() == top + 1; }, 5s));
    EXPECT_EQ(std::string(webkit_web_view_get_uri(shared.view())),
              "brindle://localhost/index.html");
    // Every frame is held to the same rule; a frame of our own loads.
    const auto frame = [](const std::string& src) {
        return "const f = document.createElement('iframe'); f.src = '" + src +
               "'; document.body.appendChild(f); return null;";
    };
    int before = refused();
    shared.eval(frame("https://example.invalid/"));
    EXPECT_TRUE(spin_until([&] { return refused() == before + 1; }, 5s));
    before = refused();
    shared.eval(frame("brindle://localhost/index.html"));
    testing::gtk::spin_for(500ms);
    EXPECT_EQ(refused(), before);
    EXPECT_EQ(shared.eval("return window.open('brindle://localhost/index.html') === null;"), true);
    // Drops are refused: the view is no drop site.
    EXPECT_EQ(gtk_drag_dest_get_target_list(GTK_WIDGET(shared.view())), nullptr);
    EXPECT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(shared.view()); }));
    EXPECT_EQ(shared.eval("return typeof window.__ipc.invoke;"), "function");
}

}  // namespace
}  // namespace brindle::gtk
