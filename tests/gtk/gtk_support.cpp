#include "gtk/gtk_support.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <stdexcept>
#include <thread>

#include "manifest/pack.hpp"
#include "platform/process.hpp"

namespace brindle::testing::gtk {

using brindle::gtk::CommandReply;
using brindle::gtk::DesktopOptions;
using brindle::gtk::GtkDesktop;

bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        // Never blocks for long, so the deadline is kept even when nothing happens.
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
    return true;
}

void spin_for(std::chrono::milliseconds span) {
    (void)spin_until([] { return false; }, span);
}

std::expected<std::string, std::string> run_script(WebKitWebView* view, const std::string& body) {
    struct Result {
        bool done = false;
        std::expected<std::string, std::string> value{std::unexpect, "no result"};
    };
    // Shared with the callback, which may come after a time-out.
    auto result = std::make_shared<Result>();
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* async, gpointer data) {
            std::shared_ptr<Result> out(std::move(*static_cast<std::shared_ptr<Result>*>(data)));
            delete static_cast<std::shared_ptr<Result>*>(data);
            g_autoptr(GError) error = nullptr;
            g_autoptr(JSCValue) value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), async, &error);
            if (value == nullptr) {
                out->value = std::unexpected(std::string(error ? error->message : "no value"));
            } else {
                g_autofree gchar* json =
                    jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
                out->value = std::string(json ? json : "null");
            }
            out->done = true;
        },
        new std::shared_ptr<Result>(result));
    // A loaded machine's web process can take well over a minute for a big message.
    if (!spin_until([&] { return result->done; }, 180s)) return std::unexpected("script timed out");
    return result->value;
}

Json eval(WebKitWebView* view, const std::string& body) {
    auto result = run_script(view, body);
    EXPECT_TRUE(result.has_value()) << result.error();
    return result ? Json::parse(*result) : Json();
}

bool wait_loaded(WebKitWebView* view) {
    return spin_until([view] {
        return webkit_web_view_get_uri(view) != nullptr && !webkit_web_view_is_loading(view);
    });
}

std::shared_ptr<const manifest::AppContext> context_of(
    const std::filesystem::path& dist,
    const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [key, text] : files) {
        const auto path = dist / key;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    auto packed = manifest::pack::pack_dist(dist);
    if (!packed) throw std::runtime_error(packed.error());
    return std::make_shared<const manifest::AppContext>(
        manifest::build_app_context(manifest::pack::table_of(std::move(*packed))));
}

const std::vector<std::pair<std::string, std::string>>& test_page() {
    static const std::vector<std::pair<std::string, std::string>> page = {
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
    return page;
}

namespace {

void dispatch(const platform::AppHandle& app, std::string name, std::string args,
              CommandReply reply) {
    if (name == "echo") return reply(std::move(args));
    if (name == "fail") return reply(std::unexpected("it failed: \"quoted\" <b>"));
    if (name == "three_events") {
        std::thread([app = platform::AppHandle(app), reply = std::move(reply)]() mutable {
            for (int n = 1; n <= 3; ++n) app.emit("tick", "{\"n\":" + std::to_string(n) + "}");
            reply(std::string("{\"done\":true}"));
        }).detach();
        return;
    }
    if (name == "dropped") return;
    // Events queued on the main thread, then the reply at once: it must not overtake them.
    if (name == "events_then_reply") {
        platform::AppHandle events(app);
        for (int n = 1; n <= 3; ++n) events.emit("tick", "{\"n\":" + std::to_string(n) + "}");
        return reply(std::string("{\"done\":true}"));
    }
    if (name == "bad_text")
        return reply(
            std::string("\"a\xff\xc3"
                        "b\""));
    if (name == "bad_error") return reply(std::unexpected(std::string("bad \xe2\x82 text")));
    reply(std::unexpected("command " + name + " not found"));
}

SharedDesktop* shared = nullptr;

}  // namespace

SharedDesktop::SharedDesktop() {
    DesktopOptions options;
    options.context = context_of(dist_.path(), test_page());
    options.dispatcher = dispatch;
    options.data_dir = data_.path();
    desktop_ = GtkDesktop::create(std::move(options));
}

SharedDesktop& SharedDesktop::get() {
    if (shared == nullptr) shared = new SharedDesktop();
    return *shared;
}

void SharedDesktop::end() {
    if (shared == nullptr) return;
    shared->desktop_->close();
    delete shared;
    shared = nullptr;
}

Json SharedDesktop::eval(const std::string& body) {
    EXPECT_TRUE(wait_loaded(view()));
    return gtk::eval(view(), body);
}

Run run(const std::string& program, std::vector<std::string> args) {
    platform::ProcessRequest request;
    request.program = program;
    request.args = std::move(args);
    auto result = platform::run_process(request);
    if (!result) return Run{-1, result.error()};
    return Run{result->exit_code, result->stdout_bytes + result->stderr_bytes};
}

bool name_has_owner(const std::string& name) {
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return false;
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply != nullptr) g_variant_get(reply, "(b)", &owned);
    return owned != FALSE;
}

std::string self_path() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

}  // namespace brindle::testing::gtk
