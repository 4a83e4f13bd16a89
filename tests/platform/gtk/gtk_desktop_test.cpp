#include <gtest/gtest.h>
// After the test framework: X11 defines macros (None) that its names collide with.
#include <gdk/gdkx.h>
#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <thread>

#include "manifest/embedded.hpp"
#include "platform/gtk/gtk_layer.hpp"
#include "platform/gtk/gtk_support.hpp"
#include "platform/process.hpp"
#include "support/temp_home.hpp"

namespace brindle::platform::gtk {
namespace {

using namespace std::chrono_literals;
using testing::gtk::run_script;
using testing::gtk::spin_until;
using Json = nlohmann::json;

// Pairs of asset path and text. `index.html` loads `app.js` as a module, and `app.js` imports
// `part.js` and sets `data-module` to "ran". The stylesheet colours `#probe` rgb(1, 2, 3).
// `ModuleScriptsRunAndTheStylesheetApplies` checks both results.
const std::vector<std::pair<std::string, std::string>> kPage = {
    {"index.html",
     "<!doctype html><html><head><meta charset=\"utf-8\">"
     "<script type=\"module\" crossorigin src=\"/assets/app.js\"></script>"
     "<link rel=\"stylesheet\" crossorigin href=\"/assets/app.css\"></head>"
     "<body><p id=\"probe\">probe</p></body></html>"},
    {"assets/app.js",
     "import { mark } from \"/assets/part.js\";\n"
     "document.documentElement.dataset.module = mark;\n"},
    {"assets/part.js", "export const mark = \"ran\";\n"},
    {"assets/app.css", "#probe { color: rgb(1, 2, 3); }\n"},
};

// The test's own commands: an echo, a failure, three events from another thread before a reply
// from that thread, and a reply that never comes.
void dispatch(const AppHandle& app, std::string name, std::string args, CommandReply reply) {
    // The arguments text is sent back unchanged; the test that invokes "echo" with no arguments
    // expects an empty object back.
    if (name == "echo") return reply(std::move(args));
    // The quotes and angle brackets let the test check that the error text reaches `e.message`
    // exactly as written.
    if (name == "fail") return reply(std::unexpected("it failed: \"quoted\" <b>"));
    if (name == "three_events") {
        // The handle is copied into the thread because `app` is only a reference for the length of
        // this call. `dispatch` returns at once, and the thread emits all three "tick" events
        // before it replies. That is the order
        // `EventsFromAnotherThreadArriveInOrderBeforeTheReply` expects.
        std::thread([app = AppHandle(app), reply = std::move(reply)]() mutable {
            for (int n = 1; n <= 3; ++n) app.emit("tick", "{\"n\":" + std::to_string(n) + "}");
            reply(std::string("{\"done\":true}"));
        }).detach();
        return;
    }
    // The reply is dropped without being called. The test expects the page's invoke to be rejected
    // with "command dropped gave no reply".
    if (name == "dropped") return;
    // Any other name gets an error that names the command.
    reply(std::unexpected("command " + name + " not found"));
}

class GtkDesktopTest : public ::testing::Test {
  protected:
    // The desktop and both folders are made with `new` so they outlive each test and last for the
    // whole suite. `TearDownTestSuite` deletes the desktop first, before the folders it serves
    // from and stores into are removed.
    static void SetUpTestSuite() {
        dist_ = new testing::TempDir;
        data_ = new testing::TempDir;
        DesktopOptions options;
        options.context = testing::gtk::context_of(dist_->path(), kPage);
        options.dispatcher = dispatch;
        options.data_dir = data_->path();
        desktop_ = new std::shared_ptr<GtkDesktop>(GtkDesktop::create(std::move(options)));
    }
    static void TearDownTestSuite() {
        delete desktop_;
        delete data_;
        delete dist_;
    }

    // Each call reaches the shared desktop's main window, so every helper works on the one view
    // that all the tests share.
    static WebKitWebView* view() { return (*desktop_)->main_window()->web_view(); }
    static void wait_loaded() {
        ASSERT_TRUE(spin_until([] { return !webkit_web_view_is_loading(view()); }));
    }
    // Runs `body` as the body of an async function in the view and parses the returned JSON text.
    // If the script fails, a failure is recorded and a null `Json` is returned, so the comparison
    // that follows fails instead of throwing.
    static Json eval(const std::string& body) {
        auto result = run_script(view(), body);
        EXPECT_TRUE(result.has_value()) << result.error();
        return result ? Json::parse(*result) : Json();
    }

    static testing::TempDir* dist_;
    static testing::TempDir* data_;
    static std::shared_ptr<GtkDesktop>* desktop_;
};
// These stay null until `SetUpTestSuite` runs.
testing::TempDir* GtkDesktopTest::dist_ = nullptr;
testing::TempDir* GtkDesktopTest::data_ = nullptr;
std::shared_ptr<GtkDesktop>* GtkDesktopTest::desktop_ = nullptr;

// The scheme answers from the asset table: status 200, a type taken from the extension, no
// content-security-policy header, and the body byte for byte. An unknown path gives 404.
TEST_F(GtkDesktopTest, SchemeServesTheTableWithoutPolicy) {
    wait_loaded();
    EXPECT_EQ(std::string(webkit_web_view_get_uri(view())), "brindle://localhost/index.html");
    const Json page = eval(
        "const r = await fetch('/index.html');"
        "return [r.status, r.headers.get('content-type'), r.headers.get('content-security-policy'),"
        "        await r.text()];");
    EXPECT_EQ(page[0], 200);
    EXPECT_EQ(page[1], "text/html");
    EXPECT_TRUE(page[2].is_null());
    EXPECT_EQ(page[3], *(*desktop_)->options().context->assets.get("/index.html"));
    const Json missing =
        eval("const r = await fetch('/assets/missing.js'); return [r.status, r.ok];");
    EXPECT_EQ(missing, Json::parse("[404, false]"));
}

TEST_F(GtkDesktopTest, ModuleScriptsRunAndTheStylesheetApplies) {
    wait_loaded();
    // The module script runs some time after the load finishes, so the attribute is polled for up
    // to 20 s.
    ASSERT_TRUE(spin_until(
        [] {
            auto ran =
                run_script(view(), "return document.documentElement.dataset.module ?? null;");
            return ran && *ran == "\"ran\"";
        },
        20s));
    EXPECT_EQ(eval("return getComputedStyle(document.getElementById('probe')).color;"),
              "rgb(1, 2, 3)");
}

TEST_F(GtkDesktopTest, InvokeRoundTripAndErrorText) {
    wait_loaded();
    // The injected bridge reports the window label "main" and that it runs inside the app.
    EXPECT_EQ(eval("return window.__ipc.label + ' ' + window.__ipc.inApp;"), "main true");
    EXPECT_EQ(eval("return await window.__ipc.invoke('echo', {a: [1, 'x']});"),
              Json::parse(R"({"a":[1,"x"]})"));
    EXPECT_EQ(eval("return await window.__ipc.invoke('echo');"), Json::object());
    EXPECT_EQ(eval("try { await window.__ipc.invoke('fail', {}); return 'resolved'; }"
                   "catch (e) { return [e instanceof Error, e.message]; }"),
              Json::parse(R"([true, "it failed: \"quoted\" <b>"])"));
    EXPECT_EQ(eval("try { await window.__ipc.invoke('dropped', {}); return 'resolved'; }"
                   "catch (e) { return e.message; }"),
              "command dropped gave no reply");
}

TEST_F(GtkDesktopTest, EventsFromAnotherThreadArriveInOrderBeforeTheReply) {
    wait_loaded();
    // Two listeners on one event are each called for every payload, in the order they were added.
    // All three events have arrived by the time the reply resolves. Calling `stop` a second time
    // is tolerated.
    const Json seen = eval(
        "const log = [];"
        "const stop = await window.__ipc.listen('tick', (p) => log.push(p.n));"
        "const second = await window.__ipc.listen('tick', (p) => log.push(p.n * 10));"
        "const reply = await window.__ipc.invoke('three_events', {});"
        "const atReply = log.slice();"
        "stop(); stop(); second();"
        "return [atReply, reply];");
    EXPECT_EQ(seen, Json::parse(R"([[1, 10, 2, 20, 3, 30], {"done": true}])"));
}

TEST_F(GtkDesktopTest, EventTextsAreArgumentsNotScript) {
    wait_loaded();
    eval(
        "window.__got = []; await window.__ipc.listen(\"it's\", (p) => window.__got.push(p));"
        "return null;");
    (*desktop_)->handle().emit("it's", R"({"t":"');alert(1);//\u2028"})");
    ASSERT_TRUE(spin_until([] {
        auto got = run_script(view(), "return window.__got.length;");
        return got && *got == "1";
    }));
    EXPECT_EQ(eval("return window.__got[0].t;"), "');alert(1);//\u2028");
}

TEST_F(GtkDesktopTest, PlatformOperationsFollowThePermissionSet) {
    wait_loaded();
    const auto outcome = [](const std::string& name) {
        return eval("try { return ['ok', await window.__ipc.invoke('" + name +
                    "', {})]; } catch (e) { return ['err', e.message]; }");
    };
    // Without permission, the title and close operations are refused with `permission_error_text`.
    // `toggleMaximize` is allowed, so the window is unmaximized through GTK straight after. The
    // later window test expects the fixed 510 by 920 size.
    EXPECT_EQ(outcome("platform.window.setTitle"),
              Json::array({"err", permission_error_text("platform.window.setTitle")}));
    EXPECT_EQ(outcome("platform.window.close"),
              Json::array({"err", permission_error_text("platform.window.close")}));
    EXPECT_EQ(outcome("platform.window.toggleMaximize"), Json::array({"ok", nullptr}));
    gtk_window_unmaximize((*desktop_)->main_window()->gtk_window());
    EXPECT_EQ(outcome("platform.updater.check"), Json::array({"err", "not supported"}));
    EXPECT_EQ(outcome("platform.process.restart"), Json::array({"err", "not supported"}));
    EXPECT_EQ(outcome("platform.window.startDragging"), Json::array({"ok", nullptr}));
}

TEST_F(GtkDesktopTest, NavigationLeavesOnlyForOurScheme) {
    wait_loaded();
    // A counter of refused navigations. Each check compares it with its value just before the
    // step, so refusals from earlier steps do not count.
    const auto refused = [] { return (*desktop_)->refused_navigations(); };
    // WebKit itself keeps a page of ours from a file: address; the lock stands behind it.
    eval("location.href = 'file:///etc/hostname'; return null;");
    testing::gtk::spin_for(500ms);
    EXPECT_EQ(std::string(webkit_web_view_get_uri(view())), "brindle://localhost/index.html");
    // The count is taken after the file: attempt, so only the https navigation has to raise it by
    // one while the address stays the same.
    const int top = refused();
    eval("location.href = 'https://example.invalid/'; return null;");
    EXPECT_TRUE(spin_until([&] { return refused() == top + 1; }, 5s));
    EXPECT_EQ(std::string(webkit_web_view_get_uri(view())), "brindle://localhost/index.html");
    // Every frame is held to the same rule; a frame of our own loads.
    const auto frame = [](const std::string& src) {
        return "const f = document.createElement('iframe'); f.src = '" + src +
               "'; document.body.appendChild(f); return null;";
    };
    int before = refused();
    eval(frame("https://example.invalid/"));
    EXPECT_TRUE(spin_until([&] { return refused() == before + 1; }, 5s));
    before = refused();
    eval(frame("brindle://localhost/index.html"));
    testing::gtk::spin_for(500ms);
    EXPECT_EQ(refused(), before);
    // Opening a new window, even for one of our own addresses, gives null.
    EXPECT_EQ(eval("return window.open('brindle://localhost/index.html') === null;"), true);
    // Drops are refused: the view is no drop site.
    EXPECT_EQ(gtk_drag_dest_get_target_list(GTK_WIDGET(view())), nullptr);
    EXPECT_TRUE(spin_until([] { return !webkit_web_view_is_loading(view()); }));
    // The page must still be ours and its bridge still present after all the refused attempts.
    EXPECT_EQ(eval("return typeof window.__ipc.invoke;"), "function");
}

TEST_F(GtkDesktopTest, RunOnMainKeepsOrderAndSyncCallsWaitForTheLoop) {
    auto app = (*desktop_)->handle();
    std::vector<int> order;
    std::atomic<bool> done{false};
    // Tasks queued from a worker run on the main loop in the order they were queued. The sync call
    // returns the task's value, which is only produced once the main loop runs it. Here that
    // happens because `spin_until` on the test thread keeps the loop turning.
    std::thread worker([&] {
        for (int n = 0; n < 5; ++n) app.run_on_main([&order, n] { order.push_back(n); });
        auto value = app.run_on_main_sync([&] { return (*desktop_)->is_main_thread(); }, 10s);
        EXPECT_TRUE(value.has_value() && *value);
        done = true;
    });
    ASSERT_TRUE(spin_until([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    // On the main thread a queued task runs after what is queued already, never inline.
    app.run_on_main([&order] { order.push_back(5); });
    // This runs before task 5, showing that a task queued on the main thread is not run inline.
    // The result of `spin_until` is not checked; `order.back()` is.
    order.push_back(-1);
    spin_until([&] { return order.size() == 7; }, 5s);
    EXPECT_EQ(order.back(), 5);
}

std::string x_window_id(GtkWindow* window) {
    // The X id of the widget's GDK window as a decimal string, for `-id` in `xwininfo` and
    // `xprop`.
    return std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window))));
}

std::string tool_output(const std::string& program, std::vector<std::string> args) {
    return testing::gtk::run(program, std::move(args)).output;
}

TEST_F(GtkDesktopTest, WindowIsAHiddenFramelessPopoverUntilShown) {
    auto window = (*desktop_)->main_window();
    const std::string id = x_window_id(window->gtk_window());
    // The window exists but stays unmapped until `show`.
    EXPECT_EQ(window->is_visible(), false);
    EXPECT_NE(tool_output("xwininfo", {"-id", id}).find("Map State: IsUnMapped"),
              std::string::npos);

    ASSERT_TRUE(window->set_position({40, 30}).has_value());
    ASSERT_TRUE(window->show().has_value());
    ASSERT_TRUE(
        spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window->gtk_window())); }));
    // The extra 300 ms of loop time comes before the state, size and X properties are read.
    testing::gtk::spin_for(300ms);
    EXPECT_EQ(window->is_visible(), true);
    EXPECT_EQ(window->scale_factor(), 1.0);
    auto size = window->outer_size();
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 510u);
    EXPECT_EQ(size->height, 920u);

    const std::string info = tool_output("xwininfo", {"-id", id});
    // A depth of 32 means a visual with an alpha channel. The minimum and maximum size hints are
    // equal, so the window keeps 510 by 920.
    EXPECT_NE(info.find("Depth: 32"), std::string::npos) << info;
    EXPECT_NE(info.find("Map State: IsViewable"), std::string::npos) << info;
    const std::string props = tool_output(
        "xprop", {"-id", id, "_NET_WM_STATE", "_MOTIF_WM_HINTS", "WM_NORMAL_HINTS", "WM_NAME"});
    EXPECT_NE(props.find("_NET_WM_STATE_ABOVE"), std::string::npos) << props;
    EXPECT_NE(props.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << props;
    EXPECT_NE(props.find("_NET_WM_STATE_SKIP_PAGER"), std::string::npos) << props;
    // Motif hints: flags 0x2 (decorations given), decorations 0.
    EXPECT_NE(props.find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, 0x0"), std::string::npos)
        << props;
    EXPECT_NE(props.find("program specified minimum size: 510 by 920"), std::string::npos) << props;
    EXPECT_NE(props.find("program specified maximum size: 510 by 920"), std::string::npos) << props;
    EXPECT_NE(props.find("WM_NAME(STRING) = \"Brindle\""), std::string::npos) << props;

    ASSERT_TRUE(window->hide().has_value());
    EXPECT_EQ(window->is_visible(), false);
}

TEST(GtkDesktopStorage, LocalStorageSurvivesARecreatedView) {
    testing::TempDir dist;
    testing::TempDir data;
    auto context = testing::gtk::context_of(dist.path(), kPage);
    // Each desktop opens on the same `data` folder, and `open` returns it only after its first
    // load.
    const auto open = [&] {
        DesktopOptions options;
        options.context = context;
        options.data_dir = data.path();
        auto desktop = GtkDesktop::create(std::move(options));
        EXPECT_TRUE(spin_until(
            [&] { return !webkit_web_view_is_loading(desktop->main_window()->web_view()); }));
        return desktop;
    };
    {
        auto desktop = open();
        auto stored = run_script(desktop->main_window()->web_view(),
                                 "localStorage.setItem('brindle-settings-v2', '{\"x\":1}');"
                                 "return localStorage.getItem('brindle-settings-v2');");
        ASSERT_TRUE(stored.has_value()) << stored.error();
        // The first desktop is closed, released and followed by 1500 ms of loop time before the
        // second opens. The stored value must then come back as a JSON string.
        desktop->close();
        desktop.reset();
        testing::gtk::spin_for(1500ms);
    }
    auto desktop = open();
    auto kept = run_script(desktop->main_window()->web_view(),
                           "return localStorage.getItem('brindle-settings-v2');");
    ASSERT_TRUE(kept.has_value()) << kept.error();
    EXPECT_EQ(*kept, R"("{\"x\":1}")");
}

bool name_has_owner(const char* name) {
    // Asks the bus daemon whether `name` has an owner, waiting at most 2000 ms. No bus, or a
    // failed call, gives false. The bus reference is released before returning.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return false;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        2000, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply != nullptr) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    return owned != FALSE;
}

TEST(GtkApplicationTest, ASecondInstanceExitsQuietly) {
    testing::TempDir data;
    testing::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
    platform::ProcessRequest primary;
    // The first instance is this test executable, started detached with `--application-for 60`.
    // The test waits up to 40 s for its bus name to appear. `XDG_DATA_HOME` points at a temporary
    // folder for both instances.
    primary.program = testing::gtk::self_path();
    primary.args = {"--application-for", "60"};
    primary.detached = true;
    ASSERT_TRUE(platform::run_process(primary).has_value());
    ASSERT_TRUE(spin_until([] { return name_has_owner("com.ambervale.app"); }, 40s));

    // The second instance runs to its end and must exit with 0 and print nothing, while the first
    // keeps the name.
    const auto second = testing::gtk::run(testing::gtk::self_path(), {"--application-for", "60"});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.output, "");
    EXPECT_TRUE(name_has_owner("com.ambervale.app"));
}

// The window over the embedded page, composited, saved for a person to look at.
TEST(GtkSnapshot, ShownWindowOverTheDesktop) {
    // `xcompmgr` is started detached so the window's alpha channel is composited over the desktop.
    // The first half second gives it time to start.
    platform::ProcessRequest compositor;
    compositor.program = "xcompmgr";
    compositor.detached = true;
    ASSERT_TRUE(platform::run_process(compositor).has_value());
    testing::gtk::spin_for(500ms);

    testing::TempDir data;
    DesktopOptions options;
    // This test uses the embedded application assets, not the test page.
    options.context = std::make_shared<const manifest::AppContext>(
        manifest::build_app_context(manifest::embedded_assets()));
    options.data_dir = data.path();
    auto desktop = GtkDesktop::create(std::move(options));
    auto window = desktop->main_window();
    ASSERT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(window->web_view()); }));
    ASSERT_TRUE(window->set_position({100, 50}).has_value());
    ASSERT_TRUE(window->show().has_value());
    ASSERT_TRUE(
        spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window->gtk_window())); }));
    testing::gtk::spin_for(2500ms);

    int x = 0;
    int y = 0;
    gtk_window_get_position(window->gtk_window(), &x, &y);
    // The window with a margin of the desktop around it.
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x - 40, y - 40,
                                                 510 + 80, 920 + 80);
    ASSERT_NE(shot, nullptr);
    // The save path is fixed at build time by `BRINDLE_GTK_SNAPSHOT`, and its parent folders are
    // made first.
    std::filesystem::create_directories(std::filesystem::path(BRINDLE_GTK_SNAPSHOT).parent_path());
    GError* error = nullptr;
    ASSERT_TRUE(gdk_pixbuf_save(shot, BRINDLE_GTK_SNAPSHOT, "png", &error, nullptr))
        << (error ? error->message : "");
    // A pixel inside the window where the page draws nothing shows the desktop behind it, as the
    // margin does: transparent, not black.
    const auto pixel = [&](int px, int py) {
        // The pixel's address is its row times the row stride plus its column times the channel
        // count. The first three bytes are red, green and blue.
        const guchar* p = gdk_pixbuf_read_pixels(shot) + py * gdk_pixbuf_get_rowstride(shot) +
                          px * gdk_pixbuf_get_n_channels(shot);
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // (549, 959) is the window's own bottom-right pixel, where the page draws nothing. (10, 10)
    // lies in the desktop margin. Equal colours mean that part of the window is transparent.
    EXPECT_EQ(pixel(40 + 509, 40 + 919), pixel(10, 10));
    g_object_unref(shot);
    desktop->close();
}
}  // namespace
}  // namespace brindle::platform::gtk
