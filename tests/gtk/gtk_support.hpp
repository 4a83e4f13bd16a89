#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "gtk/gtk_desktop.hpp"
#include "support/temp_home.hpp"

namespace brindle::testing::gtk {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Spins the default main context until `done` holds or `deadline` passes; whether it held.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds deadline = 30s);

// Spins the default main context for `span`.
void spin_for(std::chrono::milliseconds span);

// Runs `body` in the page as the body of an async function and gives its value as JSON text, or
// the script's error message.
std::expected<std::string, std::string> run_script(WebKitWebView* view, const std::string& body);

// `run_script`'s value parsed; a failure fails the test and gives null.
Json eval(WebKitWebView* view, const std::string& body);

// Waits until the view has loaded its start page.
bool wait_loaded(WebKitWebView* view);

// A context whose asset table is made of the files `files` names (key without the leading "/",
// text), packed as the build packs the interface.
std::shared_ptr<const manifest::AppContext> context_of(
    const std::filesystem::path& dist,
    const std::vector<std::pair<std::string, std::string>>& files);

// The small page the shared desktop shows: a module script importing another, a stylesheet.
const std::vector<std::pair<std::string, std::string>>& test_page();

// The desktop most tests share, over `test_page` with the test commands below, created on first
// use and closed when the tests end. Commands: `echo` (answers its arguments), `fail`,
// `three_events` (three `tick` events, then the reply, all from another thread), `dropped` (no
// reply at all), `events_then_reply` (three `tick` events, then the reply at once, on the main
// thread), `bad_text` and `bad_error` (a reply and an error text that are not valid UTF-8).
class SharedDesktop {
  public:
    static SharedDesktop& get();
    // Closes the shared desktop if it was made.
    static void end();

    brindle::gtk::GtkDesktop& desktop() { return *desktop_; }
    WebKitWebView* view() { return desktop_->main_window()->web_view(); }
    // Waits for the start page, then evaluates `body` there.
    Json eval(const std::string& body);

  private:
    SharedDesktop();
    TempDir dist_;
    TempDir data_;
    std::shared_ptr<brindle::gtk::GtkDesktop> desktop_;
};

// Runs `program` with `args` and gives its exit status and what it wrote.
struct Run {
    int status = -1;
    std::string output;
};
Run run(const std::string& program, std::vector<std::string> args);

// Whether `name` has an owner on the session bus.
bool name_has_owner(const std::string& name);

// The path of this test program, for runs of its own application mode.
std::string self_path();

}  // namespace brindle::testing::gtk
