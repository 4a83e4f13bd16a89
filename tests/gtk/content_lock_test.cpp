#include "gtk/content_lock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "gtk/asset_scheme.hpp"
#include "gtk/gtk_support.hpp"
#include "support/release_server.hpp"

namespace brindle::gtk {
namespace {

using namespace std::chrono_literals;
using testing::gtk::Json;
using testing::gtk::SharedDesktop;
using testing::gtk::spin_until;

TEST(ContentLock, NavigationLeavesOnlyForOurOrigin) {
    auto& shared = SharedDesktop::get();
    const auto refused = [&] { return shared.desktop().content_lock().refused_navigations(); };
    // WebKit itself keeps a page of ours from a file: address; the lock stands behind it.
    shared.eval("location.href = 'file:///etc/hostname'; return null;");
    testing::gtk::spin_for(500ms);
    EXPECT_EQ(std::string(webkit_web_view_get_uri(shared.view())),
              "brindle://localhost/index.html");
    // The top frame: a blank page would keep the bridge, another host of our scheme is another
    // origin with it.
    for (const char* target :
         {"https://example.invalid/", "about:blank", "brindle://evil.example/index.html",
          "brindle://localhost:8080/index.html", "brindle://user@localhost/index.html"}) {
        const int before = refused();
        shared.eval(std::string("location.href = '") + target + "'; return null;");
        EXPECT_TRUE(spin_until([&] { return refused() == before + 1; }, 5s)) << target;
        EXPECT_EQ(std::string(webkit_web_view_get_uri(shared.view())),
                  "brindle://localhost/index.html")
            << target;
    }
    // Every frame is held to the same rule; a frame of our own loads, without the bridge.
    const auto frame = [](const std::string& src) {
        return "const f = document.createElement('iframe'); f.src = '" + src +
               "'; document.body.appendChild(f); return null;";
    };
    int before = refused();
    shared.eval(frame("https://example.invalid/"));
    EXPECT_TRUE(spin_until([&] { return refused() == before + 1; }, 5s));
    before = refused();
    EXPECT_EQ(shared.eval("const f = document.createElement('iframe'); f.src = '/index.html';"
                          "document.body.appendChild(f);"
                          "await new Promise((done) => { f.onload = done; });"
                          "const seen = [f.contentDocument.getElementById('probe') !== null,"
                          "              typeof f.contentWindow.__ipc];"
                          "f.remove(); return seen;"),
              Json::parse(R"([true, "undefined"])"));
    EXPECT_EQ(refused(), before);
    EXPECT_EQ(shared.eval("return window.open('brindle://localhost/index.html') === null;"), true);
    // Drops are refused: the view is no drop site.
    EXPECT_EQ(gtk_drag_dest_get_target_list(GTK_WIDGET(shared.view())), nullptr);
    EXPECT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(shared.view()); }));
    EXPECT_EQ(shared.eval("return typeof window.__ipc.invoke;"), "function");
}

// Addresses are compared by their parts: a prefix of the development address is not it.
TEST(ContentLock, AddressesAreComparedByTheirParts) {
    const auto& context = *SharedDesktop::get().desktop().options().context;
    struct Case {
        const char* uri;
        bool development;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"brindle://localhost/index.html", false, true},
        {"brindle://localhost/assets/app.js?x=1", true, true},
        {"brindle://evil.example/index.html", false, false},
        {"brindle://localhost.evil.example/index.html", false, false},
        {"brindle://localhost:1/index.html", false, false},
        {"brindle://a@localhost/index.html", false, false},
        {"about:blank", false, false},
        {"http://localhost:1420/", true, true},
        {"http://localhost:1420/src/main.tsx", true, true},
        {"http://localhost:1420/", false, false},
        {"http://localhost:1420@evil.example/", true, false},
        {"http://localhost:14200/", true, false},
        {"http://localhost:1420.evil.example/", true, false},
        {"http://localhost/", true, false},
        {"https://localhost:1420/", true, false},
        {"http://127.0.0.1:1420/", true, false},
        {"http://user@localhost:1420/", true, false},
        {"not a uri", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ContentLock::navigation_allowed(context, c.uri, c.development), c.allowed)
            << c.uri << (c.development ? " (development)" : "");
    }
    // The scheme serves our own host only.
    EXPECT_EQ(AssetScheme::answer(context, "brindle://localhost/index.html", "/index.html").status,
              200);
    for (const char* uri : {"brindle://evil.example/index.html", "brindle://localhost:1/index.html",
                            "brindle://a@localhost/index.html"}) {
        EXPECT_EQ(AssetScheme::answer(context, uri, "/index.html").status, 404) << uri;
    }
    // The development build's filter lets its server and live reload through, nothing else.
    const Json rules = Json::parse(ContentLock::filter_rules(context, true));
    std::vector<std::string> let_through;
    for (const auto& rule : rules) {
        if (rule["action"]["type"] == "ignore-previous-rules")
            let_through.push_back(rule["trigger"]["url-filter"]);
    }
    EXPECT_EQ(rules[0]["action"]["type"], "block");
    EXPECT_EQ(let_through,
              (std::vector<std::string>{"^brindle://localhost/", "^http://localhost:1420/",
                                        "^ws://localhost:1420/"}));
    EXPECT_EQ(Json::parse(ContentLock::filter_rules(context, false)).size(), 2u);
}

// The page's script reaches no other address, however it asks, in the top frame or in a frame
// of its own origin; the server that listens for it gets nothing.
TEST(ContentLock, SubresourcesReachNoOtherAddress) {
    auto& shared = SharedDesktop::get();
    testing::LoopbackServer server(testing::LoopbackServer::Scheme::Http);
    std::atomic<int> requests{0};
    server.routes().set_pre_routing_handler([&](const httplib::Request&, httplib::Response& r) {
        ++requests;
        r.set_content("window.__remote = true;", "text/javascript");
        return httplib::Server::HandlerResponse::Handled;
    });
    server.start();
    const std::string base = server.url("/");
    const std::string ws = "ws" + base.substr(4);
    const std::string attempts =
        "const u = '" + base +
        "';"
        "const s = d.createElement('script'); s.src = u + 'x.js?q=secret'; d.head.append(s);"
        "w.fetch(u + 'f?q=secret').catch(() => {});"
        "w.fetch(u + 'n', {mode: 'no-cors'}).catch(() => {});"
        "const i = new w.Image(); i.src = u + 'i.png?q=secret'; d.body.append(i);"
        "try { w.navigator.sendBeacon(u + 'b', 'q=secret'); } catch (e) {}"
        "try { new w.WebSocket('" +
        ws +
        "w'); } catch (e) {}"
        "const l = d.createElement('link'); l.rel = 'stylesheet'; l.href = u + 's.css';"
        "d.head.append(l);"
        "const x = new w.XMLHttpRequest(); x.open('GET', u + 'x'); x.send();";
    shared.eval("const w = window, d = document;" + attempts + "return null;");
    shared.eval(
        "const f = document.createElement('iframe'); f.src = '/index.html';"
        "document.body.appendChild(f);"
        "await new Promise((done) => { f.onload = done; });"
        "const w = f.contentWindow, d = f.contentDocument;" +
        attempts + "return null;");
    testing::gtk::spin_for(2s);
    EXPECT_EQ(requests.load(), 0);
    EXPECT_EQ(shared.eval("return window.__remote === true;"), false);
    // The server answers whoever else asks.
    httplib::Client client("127.0.0.1", std::stoi(base.substr(base.rfind(':') + 1)));
    EXPECT_TRUE(client.Get("/control"));
    EXPECT_EQ(requests.load(), 1);
}

// What a page must not have: the developer tools and a context menu of WebKit's.
TEST(ContentLock, DeveloperExtrasAreOffAndTheContextMenuIsRefused) {
    auto& shared = SharedDesktop::get();
    EXPECT_FALSE(
        webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(shared.view())));
    g_autoptr(WebKitContextMenu) menu = webkit_context_menu_new();
    GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
    gboolean handled = FALSE;
    g_signal_emit_by_name(shared.view(), "context-menu", menu, event, nullptr, &handled);
    gdk_event_free(event);
    EXPECT_TRUE(handled);
}

}  // namespace
}  // namespace brindle::gtk
