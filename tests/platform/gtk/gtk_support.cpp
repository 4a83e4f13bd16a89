/*
 * Helpers for GTK and WebKit tests that drive the default GLib main context by hand instead of
 * running a main loop. spin_until and spin_for pump pending events, and run_script builds on
 * spin_until: it starts an asynchronous JavaScript call, then spins until that call's completion
 * callback marks its result done. context_of writes files into a directory and packs it into an
 * app context. run and self_path start programs, this test binary among them, and collect their
 * exit status and output.
 */
#include "platform/gtk/gtk_support.hpp"

#include <unistd.h>

#include <fstream>
#include <optional>
#include <stdexcept>

#include "manifest/pack.hpp"
#include "platform/process.hpp"

namespace brindle::testing::gtk {

// The condition is checked before the clock, so one that already holds returns true even with a
// zero deadline. When an iteration dispatches nothing, the thread sleeps 2 ms instead of
// busy-looping.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        // Never blocks for long, so the deadline is kept even when nothing happens.
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
    return true;
}

// The predicate never holds, so this always dispatches events for the whole span; the false result
// carries no information.
void spin_for(std::chrono::milliseconds span) {
    (void)spin_until([] { return false; }, span);
}

std::expected<std::string, std::string> run_script(WebKitWebView* view, const std::string& body) {
    struct Result {
        bool done = false;
        // Starts as an error, so a callback that never fires still leaves a failure rather than an
        // empty success.
        std::expected<std::string, std::string> value{std::unexpect, "no result"};
    } result;
    // A length of -1 means body is NUL-terminated; the four nulls are no arguments, the default
    // world, no source URI and no cancellable.
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* async, gpointer data) {
            auto& out = *static_cast<Result*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), async, &error);
            if (value == nullptr) {
                out.value = std::unexpected(std::string(error ? error->message : "no value"));
                if (error) g_error_free(error);
            } else {
                // An undefined result has no JSON form, so it becomes "null": a body `return 1 +
                // 1` gives "2", a body without return gives "null".
                gchar* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
                out.value = std::string(json ? json : "null");
                g_free(json);
                g_object_unref(value);
            }
            out.done = true;
        },
        &result);
    if (!spin_until([&] { return result.done; })) return std::unexpected("script timed out");
    return result.value;
}

std::shared_ptr<const manifest::AppContext> context_of(
    const std::filesystem::path& dist,
    const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [key, text] : files) {
        const auto path = dist / key;
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream is flushed and closed at the end of this statement, before
        // pack_dist reads the directory.
        std::ofstream(path, std::ios::binary) << text;
    }
    auto packed = manifest::pack::pack_dist(dist);
    // A packing failure is thrown with the packer's message, since callers expect a context and
    // have no error path.
    if (!packed) throw std::runtime_error(packed.error());
    return std::make_shared<const manifest::AppContext>(
        manifest::build_app_context(manifest::pack::table_of(std::move(*packed))));
}

Run run(const std::string& program, std::vector<std::string> args) {
    platform::ProcessRequest request;
    request.program = program;
    request.args = std::move(args);
    auto result = platform::run_process(request);
    // A program that could not start reports status -1 with the start error as its output.
    if (!result) return Run{-1, result.error()};
    // The two streams are appended, not interleaved: all of standard output, then all of standard
    // error.
    return Run{result->exit_code, result->stdout_bytes + result->stderr_bytes};
}

std::string self_path() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

}  // namespace brindle::testing::gtk
