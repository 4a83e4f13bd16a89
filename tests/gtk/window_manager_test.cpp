// The window and its chrome under a real window manager (openbox), first without a compositor,
// then with one. These run in a display of their own (see tests/CMakeLists.txt), in this order.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gtk/chrome.hpp"
#include "gtk/gtk_desktop.hpp"
#include "gtk/gtk_support.hpp"
#include "gtk/status_host.hpp"
#include "gtk/work_area.hpp"
#include "manifest/embedded.hpp"
#include "platform/process.hpp"
#include "shell/chrome.hpp"
#include "shell/window.hpp"
#include "support/fake_desktop.hpp"
#include "support/temp_home.hpp"
// After the test framework: X11 defines macros (None) that its names collide with.
#include <gdk/gdkx.h>

namespace brindle::gtk {
namespace {

using namespace std::chrono_literals;
using testing::gtk::spin_for;
using testing::gtk::spin_until;

// An opaque green page that rounds nothing itself, under a header that is the drag region and
// draws nothing, so that the material shows there.
const std::vector<std::pair<std::string, std::string>>& chrome_page() {
    static const std::vector<std::pair<std::string, std::string>> page = {
        {"index.html",
         "<!doctype html><html><head><meta charset=\"utf-8\"><style>"
         "html, body { margin: 0; height: 100%; background: transparent; }"
         "header { height: 60px; }"
         "main { position: absolute; top: 60px; left: 0; right: 0; bottom: 0;"
         " background: rgb(10, 200, 30); }"
         "</style></head><body><header data-drag-region=\"true\"></header><main></main>"
         "</body></html>"},
    };
    return page;
}

// The GTK desktop with a status item the test places: the layer has none of its own yet.
class WithStatusItem final : public platform::Desktop {
  public:
    explicit WithStatusItem(std::shared_ptr<GtkDesktop> gtk)
        : gtk_(std::move(gtk)),
          item_(std::make_shared<testing::FakeStatusItem>(
              platform::StatusItemSpec{.id = "brindle-tray"})) {}

    testing::FakeStatusItem& item() { return *item_; }

    void emit(std::string_view name, std::string_view payload) noexcept override {
        gtk_->emit(name, payload);
    }
    std::shared_ptr<platform::Window> window(std::string_view label) override {
        return gtk_->window(label);
    }
    std::shared_ptr<platform::StatusItem> status_item(std::string_view id) override {
        return id == "brindle-tray" ? item_ : nullptr;
    }
    platform::Outcome<std::shared_ptr<platform::StatusItem>> create_status_item(
        platform::StatusItemSpec) override {
        return std::unexpected(std::string("not here"));
    }
    void set_window_event_handler(
        std::function<void(platform::Window&, platform::WindowEvent&)> handler) override {
        gtk_->set_window_event_handler(std::move(handler));
    }
    platform::Outcome<void> set_activation_policy(platform::ActivationPolicy policy) override {
        return gtk_->set_activation_policy(policy);
    }
    bool run_on_main(platform::Task fn) override { return gtk_->run_on_main(std::move(fn)); }
    bool run_on_main_after(std::chrono::milliseconds delay, platform::Task fn) override {
        return gtk_->run_on_main_after(delay, std::move(fn));
    }
    bool is_main_thread() const override { return gtk_->is_main_thread(); }
    platform::Outcome<platform::LogicalRect> work_area_at(platform::LogicalPosition p) override {
        return gtk_->work_area_at(p);
    }
    platform::Outcome<platform::LogicalRect> pointer_work_area() override {
        return gtk_->pointer_work_area();
    }
    void exit(int code) override { gtk_->exit(code); }

  private:
    std::shared_ptr<GtkDesktop> gtk_;
    std::shared_ptr<testing::FakeStatusItem> item_;
};

// Starts `program` on the display, with a home of its own.
void start(const std::string& program, const std::filesystem::path& home) {
    platform::ProcessRequest request;
    request.program = program;
    request.detached = true;
    request.env = {{"HOME", home.string()},
                   {"XDG_CONFIG_HOME", (home / ".config").string()},
                   {"XDG_CACHE_HOME", (home / ".cache").string()},
                   {"XDG_DATA_HOME", (home / ".local/share").string()}};
    ASSERT_TRUE(platform::run_process(request).has_value()) << program;
}

bool window_manager_runs() {
    return std::string(gdk_x11_screen_get_window_manager_name(gdk_screen_get_default())) !=
           "unknown";
}

// The application as start-up wires it: the chrome, the window-event handler, and the shell's
// show with results present (so that no drain is asked for) over the GTK desktop.
class Popover {
  public:
    // Over `context`; the chrome page when none is given. `dispatcher` answers the page's own
    // commands.
    explicit Popover(std::shared_ptr<const manifest::AppContext> context = nullptr,
                     CommandDispatcher dispatcher = nullptr) {
        DesktopOptions options;
        options.dispatcher = std::move(dispatcher);
        options.context =
            context ? std::move(context) : testing::gtk::context_of(dist_.path(), chrome_page());
        options.data_dir = data_.path();
        gtk_ = GtkDesktop::create(std::move(options));
        desktop_ = std::make_shared<WithStatusItem>(gtk_);
        app_ = std::make_unique<platform::AppHandle>(desktop_, nullptr);
        shared_.state->items.lock()->emplace_back();
        shared_.coordinator->running = true;
        gtk_->set_window_event_handler(
            [this, app = *app_](platform::Window& window, platform::WindowEvent& event) {
                if (event.kind == platform::WindowEvent::Kind::Focused) ++focused_;
                if (event.kind == platform::WindowEvent::Kind::Unfocused) ++unfocused_;
                shell::on_main_window_event(app, window, event);
            });
        shell::apply_transparent_chrome(*window());
        EXPECT_TRUE(testing::gtk::wait_loaded(window()->web_view()));
    }
    ~Popover() { gtk_->close(); }

    GtkMainWindow* window() { return gtk_->main_window().get(); }
    const platform::AppHandle& app() const { return *app_; }
    // A left click on the status item.
    void toggle() { shell::toggle_main_window(*app_, shared_); }
    GdkWindow* native() { return gtk_widget_get_window(GTK_WIDGET(window()->gtk_window())); }
    testing::FakeStatusItem& item() { return desktop_->item(); }
    // How many focus losses the layer has reported to the shell.
    int unfocused() const { return unfocused_; }

    // Shows the window as a click on the status item at `item` would (none: a show where the
    // item's place is not known), and waits until the window manager has focused it.
    void show_under(std::optional<platform::ScreenRect> item) {
        desktop_->item().set_rect(item);
        const int before = focused_;
        shell::toggle_main_window(*app_, shared_);
        wait_focused_since(before);
    }

    // Waits until the window manager has given the shown window the focus since the layer had
    // reported `before` focus gains: until then GTK may still hold a hidden window active.
    void wait_focused_since(int before) {
        // A loaded machine's window manager can take a minute to map and focus it.
        ASSERT_TRUE(spin_until(
            [&] {
                return gtk_widget_get_visible(GTK_WIDGET(window()->gtk_window())) &&
                       focused_ > before && window()->is_focused() == true;
            },
            120s))
            << (gtk_widget_get_visible(GTK_WIDGET(window()->gtk_window())) ? "shown" : "hidden");
    }
    int focused() const { return focused_; }

    std::array<int, 2> origin() {
        int x = 0;
        int y = 0;
        gdk_window_get_origin(native(), &x, &y);
        return {x, y};
    }

  private:
    testing::TempDir dist_;
    testing::TempDir data_;
    std::shared_ptr<GtkDesktop> gtk_;
    std::shared_ptr<WithStatusItem> desktop_;
    std::unique_ptr<platform::AppHandle> app_;
    shell::SharedScan shared_{std::make_shared<scan_cache::AppScanState>(),
                              std::make_shared<auto_scan::AutoScanCoordinator>()};
    int focused_ = 0;
    int unfocused_ = 0;
};

platform::ScreenRect item_at(double x, double y) {
    return {{x, y, platform::Unit::Logical}, {24, 24, platform::Unit::Logical}};
}

// The screen around the window, `margin` pixels on each side.
struct Shot {
    GdkPixbuf* pixbuf = nullptr;
    int margin = 0;
    ~Shot() {
        if (pixbuf != nullptr) g_object_unref(pixbuf);
    }
    // The pixel at (x, y) of the window (negative: in the margin).
    std::array<int, 3> at(int x, int y) const {
        const guchar* p = gdk_pixbuf_read_pixels(pixbuf) +
                          (y + margin) * gdk_pixbuf_get_rowstride(pixbuf) +
                          (x + margin) * gdk_pixbuf_get_n_channels(pixbuf);
        return {p[0], p[1], p[2]};
    }
    void save(const std::string& path) const {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        g_autoptr(GError) error = nullptr;
        EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr))
            << (error ? error->message : "");
    }
};

std::unique_ptr<Shot> shoot(Popover& popover, int margin) {
    auto [x, y] = popover.origin();
    auto shot = std::make_unique<Shot>();
    shot->margin = margin;
    shot->pixbuf = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x - margin, y - margin,
                                              gdk_window_get_width(popover.native()) + 2 * margin,
                                              gdk_window_get_height(popover.native()) + 2 * margin);
    return shot;
}

// The whole screen.
std::unique_ptr<Shot> shoot_screen() {
    GdkWindow* root = gdk_get_default_root_window();
    auto shot = std::make_unique<Shot>();
    shot->pixbuf = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                              gdk_window_get_height(root));
    return shot;
}

using testing::gtk::Json;

void set_gtk_prefers_dark(bool dark) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 dark ? TRUE : FALSE, nullptr);
}

// The replies of a page with 40 results of every category (the Trash among them, long names
// that must cut), a scan ten minutes old and a disk 79 % full. Times are Unix seconds near `now`.
Json results_page_replies(std::time_t now) {
    static const std::array<const char*, 11> categories = {
        "Dotfiles",    "DevCache", "DormantApps", "AppSupport", "DeveloperTools", "DevStores",
        "SystemCache", "Browser",  "Backups",     "LargeFiles", "Downloads"};
    static const std::array<const char*, 3> long_names = {
        "a-monorepo-with-a-name-long-enough-to-need-an-ellipsis/node_modules",
        "Google Chrome Helper (Renderer) Code Cache and GPU Shader Cache",
        "com.example.an-application-support-folder-with-a-very-long-identifier"};
    static const std::array<const char*, 6> verdicts = {"Remove", "Remove", "Review",
                                                        "Review", "Keep",   "Remove"};
    constexpr std::int64_t day = 86400;
    Json items = Json::array();
    std::int64_t total = 0;
    for (int i = 0; i < 40; ++i) {
        const bool trash = i == 4;
        const std::string category = trash ? "Trash" : categories[i % categories.size()];
        const std::string project = "project-" + std::to_string(1000 + i);
        std::string name = trash ? "Trash" : category + "-" + project;
        if (i < 3) name = long_names[i];
        // Sizes from gigabytes down to kilobytes, largest first as a scan lists them.
        const auto size = static_cast<std::int64_t>(40e9 / ((i + 1) * (i + 1) * (i + 1) / 4.0 + 1));
        total += size;
        items.push_back({
            {"id", "00000000-0000-4000-8000-" + std::string(12 - std::to_string(i).size(), '0') +
                       std::to_string(i)},
            {"category", category},
            {"name", name},
            {"path", trash ? "/home/dev/.local/share/Trash" : "/home/dev/Projects/" + project},
            {"sizeBytes", size},
            {"lastModified", now - (20 + 37 * i) * day},
            {"lastAccessed", trash || i % 5 == 3 ? Json(nullptr) : Json(now - (5 + 29 * i) * day)},
            {"verdict", trash ? "Remove" : verdicts[i % verdicts.size()]},
            {"description", "Installed packages; the package manager puts them back."},
            {"relatedApp", nullptr},
            {"isDeletable", !trash},
            {"storeKind", category == "DevStores" ? Json("pnpm") : Json(nullptr)},
            {"hasChildren", i % 3 == 0},
            {"cacheKind", category == "DevCache" ? Json("node_modules") : Json(nullptr)},
            {"browserKind", nullptr},
        });
    }
    return {
        {"get_cached_scan",
         {{"scannedAt", now - 600},
          {"summary", {{"totalItems", 40}, {"totalBytes", total}, {"categories", Json::array()}}},
          {"items", items}}},
        {"get_app_config",
         {{"version", 1},
          {"scan",
           {{"enabledCategories", Json::array()},
            {"searchPaths", {"~"}},
            {"excludePaths", Json::array()},
            {"appUnusedThresholdDays", 180},
            {"largeFileThresholdBytes", 524288000}}},
          {"autoScanEnabled", true},
          {"autoScanIdleSeconds", 300},
          {"autoScanIntervalSeconds", 3600}}},
        {"save_app_config", nullptr},
        {"get_disk_info",
         {{"totalBytes", 994662584320},
          {"availableBytes", 211406405632},
          {"usedBytes", 783256178688},
          {"pressure", "ok"}}},
        {"check_full_disk_access", true},
        {"list_subfolders",
         {{"folders",
           {{{"name", "debug"}, {"path", "/home/dev/Projects/x/debug"}, {"sizeBytes", 2200000000}},
            {{"name", "release"},
             {"path", "/home/dev/Projects/x/release"},
             {"sizeBytes", 640000000}},
            {{"name", "doc"}, {"path", "/home/dev/Projects/x/doc"}, {"sizeBytes", 12000000}}}},
          {"files", {{"count", 45}, {"sizeBytes", 210000000}}}}},
        {"preview_in_finder", nullptr},
    };
}

// What of the page looks broken, as a list of findings (empty: nothing).
constexpr const char* kLayoutAudit = R"js(
const findings = [];
const seen = (e) => {
  const style = getComputedStyle(e);
  const r = e.getBoundingClientRect();
  return style.visibility !== "hidden" && Number(style.opacity) !== 0 && r.width > 1 &&
    r.height > 1 && r.bottom > 0 && r.top < innerHeight;
};
const name = (e) => `${e.className} "${e.textContent.trim().slice(0, 30)}"`;
for (const e of document.querySelectorAll("#root *")) {
  if (!seen(e)) continue;
  const r = e.getBoundingClientRect();
  if (r.left < -0.5 || r.right > innerWidth + 0.5) findings.push(`past the window: ${name(e)}`);
  const style = getComputedStyle(e);
  const textOnly = e.childNodes.length > 0 && [...e.childNodes].every((n) => n.nodeType === 3);
  if (textOnly && style.overflowX !== "visible" && e.scrollWidth > e.clientWidth + 1 &&
      style.textOverflow !== "ellipsis")
    findings.push(`cut without an ellipsis: ${name(e)}`);
  if (e.classList.contains("badge") && e.scrollWidth > e.clientWidth)
    findings.push(`badge cut: ${name(e)}`);
}
const head = document.querySelector(".item-table-head");
if (head) {
  // The titles on the head's grid; the headers laid over the row (the select-all box, the
  // row's buttons) are out of its flow.
  const columns = [...head.children]
    .filter((c) => c.tagName === "SPAN" && getComputedStyle(c).position !== "absolute")
    .map((c) => c.getBoundingClientRect());
  for (const row of document.querySelectorAll(".item-row > .item-row-head")) {
    if (!seen(row)) continue;
    [...row.children].forEach((cell, i) => {
      if (i < 4 && Math.abs(cell.getBoundingClientRect().left - columns[i].left) > 0.5)
        findings.push(`off the grid: column ${i} of ${name(row)}`);
    });
    const size = row.lastElementChild.getBoundingClientRect();
    if (Math.abs(size.right - columns[columns.length - 1].right) > 0.5)
      findings.push(`size off the grid: ${name(row)}`);
  }
}
return findings;
)js";

// The application's own page answered with `replies`.
std::unique_ptr<Popover> results_popover(const Json& replies) {
    return std::make_unique<Popover>(
        std::make_shared<const manifest::AppContext>(
            manifest::build_app_context(manifest::embedded_assets())),
        [replies](const platform::AppHandle&, std::string name, std::string, CommandReply reply) {
            if (replies.contains(name)) return reply(replies[name].dump());
            reply(std::unexpected("command " + name + " not found"));
        });
}

// Waits for the results, then queues the first row that can be deleted, so the delete bar shows.
void queue_a_row(WebKitWebView* view) {
    auto page = [&](const std::string& body) { return testing::gtk::eval(view, body); };
    ASSERT_TRUE(spin_until([&] {
        return page("return document.querySelectorAll('.item-row').length;").get<int>() > 10;
    }));
    page(
        "document.querySelector('.item-row:not(.item-row-trash) > .item-row-head').click();"
        " return true;");
    ASSERT_TRUE(spin_until(
        [&] { return page("return document.querySelector('.pending-bar') !== null;"); }));
}

// The page's regions, top to bottom, in page points: each one's top, bottom and whether its
// content is cut (taller than its box); whether the list scrolls; the view's height.
constexpr const char* kRegions = R"js(
const box = (selector) => {
  const e = document.querySelector(selector);
  if (!e) return null;
  const r = e.getBoundingClientRect();
  return { top: r.top, bottom: r.bottom, cut: e.scrollHeight > e.clientHeight + 1 };
};
const list = document.querySelector('.popover-list');
return { height: innerHeight, header: box('.status-header'), filters: box('.filter-bar'),
  list: box('.popover-list'), bar: box('.pending-bar'),
  scrolls: list.scrollHeight > list.clientHeight + 1 };
)js";

// The regions lie whole, in order, within the view: the header, the filter bar, the list, which
// scrolls, and the delete bar.
void expect_whole_regions(const Json& regions) {
    SCOPED_TRACE(regions.dump());
    ASSERT_TRUE(regions["header"].is_object() && regions["filters"].is_object() &&
                regions["list"].is_object() && regions["bar"].is_object());
    const double height = regions["height"].get<double>();
    EXPECT_GE(regions["header"]["top"].get<double>(), -0.5);
    double above = 0;
    for (const char* region : {"header", "filters", "list", "bar"}) {
        SCOPED_TRACE(region);
        EXPECT_GE(regions[region]["top"].get<double>(), above - 0.5);
        above = regions[region]["bottom"].get<double>();
        EXPECT_GT(above - regions[region]["top"].get<double>(), 1);
        if (std::string(region) != "list") {
            EXPECT_FALSE(regions[region]["cut"].get<bool>());
        }
    }
    EXPECT_LE(above, height + 0.5);
    EXPECT_TRUE(regions["scrolls"].get<bool>());
}

// The screen once the page of the window at `origin` has painted: the delete bar (its place in
// `regions`) shows its red tint there, which an earlier frame (the page before its results, or no
// page yet) lacks, having only greys. Null, with a failure, when the bar is off the screen or
// never shows.
std::unique_ptr<Shot> shoot_once_painted(std::array<int, 2> origin, const Json& regions) {
    const auto [x, y] = origin;
    const int bar = y + static_cast<int>(regions["bar"]["top"].get<double>() +
                                         regions["bar"]["bottom"].get<double>()) /
                            2;
    EXPECT_LT(bar, gdk_window_get_height(gdk_get_default_root_window()));
    std::unique_ptr<Shot> screen;
    const bool painted = spin_until([&] {
        screen = shoot_screen();
        const auto pixel = screen->at(x + 250, bar);
        return pixel[0] > pixel[1] + 12;
    });
    EXPECT_TRUE(painted);
    return painted ? std::move(screen) : nullptr;
}

// The smallest and largest size (width, height, width, height) a window gives its window
// manager (WM_NORMAL_HINTS: flags, four unused fields, then these).
std::array<long, 4> size_hints(GdkWindow* window) {
    GdkAtom type{};
    int format = 0;
    int length = 0;
    guchar* data = nullptr;
    std::array<long, 4> sizes{-1, -1, -1, -1};
    if (gdk_property_get(window, gdk_atom_intern_static_string("WM_NORMAL_HINTS"), GDK_NONE, 0,
                         18 * 4, FALSE, &type, &format, &length, &data) &&
        format == 32 && length >= static_cast<int>(9 * sizeof(long))) {
        const auto* fields = reinterpret_cast<const long*>(data);
        sizes = {fields[5], fields[6], fields[7], fields[8]};
    }
    g_free(data);
    return sizes;
}

constexpr std::array<int, 3> kGreen{10, 200, 30};

std::array<int, 3> rgb(platform::Rgba color) { return {color.red, color.green, color.blue}; }

// A dock along the top or the bottom of the screen, `height` pixels high and as wide as the
// screen, that the window manager keeps out of the work area.
GtkWidget* panel(bool top, int height) {
    GdkWindow* root = gdk_get_default_root_window();
    const int width = gdk_window_get_width(root);
    GtkWidget* dock = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_type_hint(GTK_WINDOW(dock), GDK_WINDOW_TYPE_HINT_DOCK);
    gtk_window_set_decorated(GTK_WINDOW(dock), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(dock), width, height);
    gtk_window_move(GTK_WINDOW(dock), 0, top ? 0 : gdk_window_get_height(root) - height);
    gtk_widget_realize(dock);
    // left, right, top, bottom, then the start and end of each side's span.
    long strut[12] = {0, 0, top ? height : 0, top ? 0 : height, 0, 0, 0, 0, 0, 0, 0, 0};
    strut[top ? 9 : 11] = width - 1;
    gdk_property_change(gtk_widget_get_window(dock),
                        gdk_atom_intern_static_string("_NET_WM_STRUT_PARTIAL"),
                        gdk_atom_intern_static_string("CARDINAL"), 32, GDK_PROP_MODE_REPLACE,
                        reinterpret_cast<const guchar*>(strut), 12);
    gtk_widget_show(dock);
    return dock;
}

// The home the tests' window manager runs with, which tells its process from any other's.
const testing::TempDir& window_manager_home() {
    static testing::TempDir home;
    return home;
}

void ensure_window_manager() {
    if (window_manager_runs()) return;
    start("openbox", window_manager_home().path());
    ASSERT_TRUE(spin_until(window_manager_runs));
}

// This display's window manager, which `ensure_window_manager` started with a home of its own,
// stopped (SIGSTOP) or let go on (SIGCONT): a window manager too busy to answer, as on a loaded
// machine.
void signal_window_manager(int signal) {
    const std::string home = "HOME=" + window_manager_home().path().string() + '\0';
    int signalled = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        if (testing::read_text(entry.path() / "comm") != "openbox\n") continue;
        const std::string environment = '\0' + testing::read_text(entry.path() / "environ");
        if (environment.find('\0' + home) == std::string::npos) continue;
        if (::kill(std::stoi(pid), signal) == 0) ++signalled;
    }
    ASSERT_EQ(signalled, 1) << "the window manager this display's tests started";
}

void xdotool(std::vector<std::string> args) {
    EXPECT_EQ(testing::gtk::run("xdotool", std::move(args)).status, 0);
}

// Presses button 1 at (x, y) on the screen, moves the pointer 100 pixels right and down in two
// steps and lets go: what a user's drag does.
void drag_by_100(int x, int y) {
    xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    spin_for(200ms);
    xdotool({"mousedown", "1"});
    spin_for(400ms);
    xdotool({"mousemove", std::to_string(x + 50), std::to_string(y + 50)});
    spin_for(200ms);
    xdotool({"mousemove", std::to_string(x + 100), std::to_string(y + 100)});
    spin_for(200ms);
    xdotool({"mouseup", "1"});
}

class WindowManager : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ensure_window_manager();
        ASSERT_FALSE(gdk_screen_is_composited(gdk_screen_get_default()));
    }
};

// Whether the window lies at `origin` on the screen, waiting for the window manager to put it
// there; says where it is otherwise.
::testing::AssertionResult placed_at(Popover& popover, std::array<int, 2> origin) {
    std::array<int, 2> at{};
    if (spin_until([&] { return (at = popover.origin()) == origin; }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at " << at[0] << ", " << at[1];
}

TEST_F(WindowManager, AShowPutsTheWindowUnderTheItemOrAboveItOverABottomPanel) {
    Popover popover;
    popover.show_under(item_at(700, 0));
    EXPECT_TRUE(placed_at(popover, {457, 30}));
    popover.toggle();

    GtkWidget* dock = panel(false, 40);
    ASSERT_TRUE(spin_until([&] {
        auto area = popover.app().work_area_at({640, 1000});
        return area && area->height == 984;
    }));
    // Above the item (994 - 6 - 920 = 68), then lifted clear of the panel.
    popover.show_under(item_at(700, 994));
    EXPECT_TRUE(placed_at(popover, {457, 64}));
    gtk_widget_destroy(dock);
}

// The window manager takes its time to focus a window shown again right after a hide: the focus
// loss the hide caused, whether the window hears of it before the show or after, does not hide
// the shown window at its blur check, and the window is focused once the window manager answers.
TEST_F(WindowManager, AShowRightAfterAHideStaysUntilTheWindowManagerFocusesIt) {
    for (const bool heard_before_the_show : {true, false}) {
        SCOPED_TRACE(heard_before_the_show ? "the loss heard before the show"
                                           : "the loss heard after the show");
        Popover popover;
        popover.show_under(item_at(700, 0));
        GdkDisplay* display = gdk_display_get_default();
        // Every event the server has sent so far handled.
        const auto settle = [&] {
            gdk_display_sync(display);
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
        };
        popover.toggle();
        if (heard_before_the_show) {
            settle();
        } else {
            gdk_display_flush(display);
        }
        signal_window_manager(SIGSTOP);
        const int before = popover.focused();
        popover.toggle();
        settle();
        // A blur check the loss started runs before this.
        bool checked = false;
        const bool waited = popover.app().run_on_main_after(shell::kBlurDelay, [&] {
            checked = true;
        }) && spin_until([&] { return checked; });
        const bool shown = gtk_widget_get_visible(GTK_WIDGET(popover.window()->gtk_window()));
        const auto focused = popover.window()->is_focused();
        signal_window_manager(SIGCONT);
        ASSERT_TRUE(waited);
        ASSERT_TRUE(shown);
        EXPECT_EQ(focused, false) << "not before the window manager says so";
        popover.wait_focused_since(before);
        EXPECT_TRUE(placed_at(popover, {457, 30}));
    }
}

// The desktop's work area is the window manager's: the whole screen, less a dock once the
// window manager has taken it in.
TEST_F(WindowManager, TheDesktopsWorkAreaIsTheOneTheWindowManagerPublishes) {
    const auto area = [] { return desktop_work_area(gdk_screen_get_default()); };
    const auto is = [](std::optional<platform::LogicalRect> area, platform::LogicalRect want) {
        return area && area->x == want.x && area->y == want.y && area->width == want.width &&
               area->height == want.height;
    };
    EXPECT_TRUE(spin_until([&] { return is(area(), {0, 0, 1280, 1024}); }));
    GtkWidget* dock = panel(true, 30);
    EXPECT_TRUE(spin_until([&] { return is(area(), {0, 30, 1280, 994}); }));
    gtk_widget_destroy(dock);
    EXPECT_TRUE(spin_until([&] { return is(area(), {0, 0, 1280, 1024}); }));
}

TEST_F(WindowManager, ACloseFromTheWindowManagerHidesTheWindowAndThePageLivesOn) {
    Popover popover;
    popover.show_under(item_at(700, 0));
    ASSERT_EQ(testing::gtk::eval(popover.window()->web_view(), "return window.mark = 5;"), 5);
    // Openbox closes the focused window on Alt+F4: the close request of the window manager. The
    // key goes to the window only once the window manager has given it the focus.
    ASSERT_TRUE(spin_until([&] { return popover.window()->is_focused() == true; }, 10s));
    xdotool({"key", "alt+F4"});
    ASSERT_TRUE(spin_until([&] { return popover.window()->is_visible() == false; }));
    popover.show_under(item_at(700, 0));
    EXPECT_EQ(testing::gtk::eval(popover.window()->web_view(), "return window.mark;"), 5);
}

TEST_F(WindowManager, AnotherWindowTakingTheFocusHidesThePopover) {
    Popover popover;
    popover.show_under(item_at(700, 0));
    GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(other), 300, 200);
    gtk_widget_show(other);
    gtk_window_present_with_time(GTK_WINDOW(other),
                                 gdk_x11_get_server_time(gtk_widget_get_window(other)));
    EXPECT_TRUE(spin_until([&] { return popover.window()->is_visible() == false; }, 10s));
    gtk_widget_destroy(other);
}

TEST_F(WindowManager, WithoutACompositorTheCornersAreCutAndTheMaterialIsOpaque) {
    Popover popover;
    popover.show_under(item_at(700, 0));
    // The page paints once it has loaded, which on a busy machine comes after the window shows,
    // and the shapes are cut once the window has its size.
    const std::array<std::array<int, 2>, 5> corners = {
        std::array{0, 0}, {1, 1}, {509, 0}, {0, 919}, {509, 919}};
    std::unique_ptr<Shot> shot;
    spin_until(
        [&] {
            shot = shoot(popover, 20);
            const auto root = shot->at(-10, -10);
            return shot->at(20, 899) == kGreen && std::ranges::all_of(corners, [&](auto at) {
                       return shot->at(at[0], at[1]) == root;
                   });
        },
        60s);
    shot->save(BRINDLE_GTK_CHROME_SNAPSHOT_OPAQUE);
    const auto root = shot->at(-10, -10);
    for (auto [x, y] : corners) EXPECT_EQ(shot->at(x, y), root) << x << "," << y;
    // 20 pixels inside the bottom-left corner: the page; in the header: the material, opaque.
    EXPECT_EQ(shot->at(20, 899), kGreen);
    EXPECT_EQ(shot->at(40, 30), rgb(material_color(popover.window()->appearance(), false)));
}

TEST_F(WindowManager, ADragOnTheHeaderMovesTheWindowAndTheNextShowPutsItBack) {
    Popover popover;
    popover.show_under(item_at(700, 0));
    const auto [x, y] = popover.origin();
    drag_by_100(x + 250, y + 30);
    EXPECT_TRUE(spin_until(
        [&] {
            return popover.origin() == std::array<int, 2>{x + 100, y + 100};
        },
        5s));
    // The move's grab took the focus; the end of the move gives it back, and the window stayed.
    EXPECT_TRUE(spin_until([&] { return popover.window()->is_focused() == true; }, 5s));
    spin_for(300ms);
    EXPECT_EQ(popover.window()->is_visible(), true);

    popover.toggle();
    popover.show_under(item_at(700, 0));
    EXPECT_EQ(popover.origin(), (std::array<int, 2>{457, 30}));
}

// A panel that comes or goes while the window is shown changes the work area: the window is fitted
// and placed again at once, clear of the panel, and given its room back once the panel has gone.
TEST_F(WindowManager, AWorkAreaThatChangesUnderTheShownWindowFitsAndPlacesItAgain) {
    Popover popover;
    popover.show_under(item_at(700, 0));
    const auto placed = [&](std::array<int, 2> origin, int height) {
        return spin_until([&] {
            return popover.origin() == origin && gdk_window_get_height(popover.native()) == height;
        });
    };
    ASSERT_TRUE(placed({457, 30}, 920));
    GtkWidget* dock = panel(true, 300);
    EXPECT_TRUE(placed({457, 300}, 710)) << popover.origin()[0] << ", " << popover.origin()[1]
                                         << " " << gdk_window_get_height(popover.native());
    gtk_widget_destroy(dock);
    EXPECT_TRUE(placed({457, 30}, 920));
    EXPECT_EQ(popover.window()->is_visible(), true);
}

// The application's own page with results: a user's press on the brand's text, a figure or the
// meter stays with the page; a press on the header's own background moves the window (the page's
// script moves it for trusted presses on the marked element only).
TEST_F(WindowManager, TheApplicationsHeaderMovesTheWindowFromItsOwnBackgroundOnly) {
    const Json replies = results_page_replies(std::time(nullptr));
    Popover popover(
        std::make_shared<const manifest::AppContext>(
            manifest::build_app_context(manifest::embedded_assets())),
        [replies](const platform::AppHandle&, std::string name, std::string, CommandReply reply) {
            if (replies.contains(name)) return reply(replies[name].dump());
            reply(std::unexpected("command " + name + " not found"));
        });
    popover.show_under(item_at(700, 0));
    WebKitWebView* view = popover.window()->web_view();
    // Page points: the centre of each element inside the header, and a point of the header's own
    // background found by the page's hit test, clear of the cut corners.
    Json points;
    ASSERT_TRUE(spin_until(
        [&] {
            points = testing::gtk::eval(
                view,
                "const h = document.querySelector('[data-drag-region=\"true\"]');"
                "if (!h || !document.querySelector('.meter')) return null;"
                "const at = (s) => { const r = document.querySelector(s).getBoundingClientRect();"
                "  return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]; };"
                "const r = h.getBoundingClientRect(); let own = null;"
                "for (let y = r.top + 16; y < r.bottom && !own; y += 3)"
                "  for (let x = r.left + 16; x < r.right - 16 && !own; x += 3)"
                "    if (document.elementFromPoint(x, y) === h) own = [Math.round(x), "
                "Math.round(y)];"
                "return own && { brand: at('.status-brand-name'), figure: at('.status-value'),"
                "  meter: at('.status-meter'), own };");
            return points.is_object();
        },
        20s));
    const auto start = popover.origin();
    const auto drag_at = [&](const Json& point) {
        drag_by_100(start[0] + point[0].get<int>(), start[1] + point[1].get<int>());
    };
    for (const char* inside : {"brand", "figure", "meter"}) {
        SCOPED_TRACE(inside);
        drag_at(points[inside]);
        spin_for(600ms);
        EXPECT_EQ(popover.origin(), start) << points;
    }
    // Nor did those presses select the text they went over: the page's text is not selectable.
    EXPECT_EQ(testing::gtk::eval(view, "return getSelection().toString();"), "");
    drag_at(points["own"]);
    EXPECT_TRUE(spin_until(
        [&] {
            return popover.origin() == std::array<int, 2>{start[0] + 100, start[1] + 100};
        },
        5s))
        << points;
}

// Last: a compositor cannot be taken away again. The window exists before the compositor comes,
// so its shape is first cut and then given back.
TEST(WindowManagerComposited, TheCornersAreTransparentAndThePageIsClippedToThem) {
    ensure_window_manager();
    Popover popover;
    start("xcompmgr", std::filesystem::temp_directory_path());
    ASSERT_TRUE(spin_until([] { return gdk_screen_is_composited(gdk_screen_get_default()); }));
    popover.show_under(item_at(700, 0));
    // The page paints once it has loaded, which on a busy machine comes after the window shows.
    std::unique_ptr<Shot> shot;
    spin_until(
        [&] {
            shot = shoot(popover, 40);
            return shot->at(20, 899) == kGreen;
        },
        60s);
    shot->save(BRINDLE_GTK_CHROME_SNAPSHOT);
    const auto root = shot->at(-20, -20);
    for (auto [x, y] : {std::array{0, 0}, {1, 1}, {509, 0}, {0, 919}, {509, 919}})
        EXPECT_EQ(shot->at(x, y), root) << x << "," << y;
    EXPECT_EQ(shot->at(20, 899), kGreen);
    // The material, almost opaque over what is behind the window.
    const platform::Rgba material = material_color(popover.window()->appearance(), true);
    const auto header = shot->at(40, 30);
    const std::array<int, 3> paint = rgb(material);
    for (int i = 0; i < 3; ++i) {
        const double alpha = material.alpha / 255.0;
        EXPECT_NEAR(header[i], paint[i] * alpha + root[i] * (1 - alpha), 2) << i;
    }
}

// The application's own page in its chrome, saved for a person to look at once the page has
// painted: its main region (the palette's background over the material) then differs from the
// bare material above the header's text. A window shown before its first frame holds only the
// material, and a fixed wait on a busy machine saved that.
TEST(WindowManagerComposited, TheEmbeddedPageInItsChrome) {
    ensure_window_manager();
    ASSERT_TRUE(gdk_screen_is_composited(gdk_screen_get_default()));
    Popover popover(std::make_shared<const manifest::AppContext>(
        manifest::build_app_context(manifest::embedded_assets())));
    popover.show_under(item_at(700, 0));
    std::unique_ptr<Shot> shot;
    EXPECT_TRUE(spin_until(
        [&] {
            shot = shoot(popover, 40);
            return shot->at(20, 899) != shot->at(300, 4);
        },
        30s));
    shot->save(BRINDLE_GTK_CHROME_PAGE_SNAPSHOT);
}

// The application's page with results, in the dark and then the light appearance, as the page
// follows the system's choice while it runs; saved for a person to look at beside the same
// replies in Chromium (the replies are saved with the pictures).
TEST(WindowManagerComposited, TheEmbeddedPageWithResultsInBothAppearances) {
    ensure_window_manager();
    ASSERT_TRUE(gdk_screen_is_composited(gdk_screen_get_default()));
    const Json replies = results_page_replies(std::time(nullptr));
    const std::filesystem::path out = BRINDLE_GTK_PAGE_SNAPSHOT_DIR;
    std::filesystem::create_directories(out);
    {
        std::ofstream file(out / "page-results-replies.json");
        file << replies.dump(1);
    }
    set_gtk_prefers_dark(true);
    Popover popover(
        std::make_shared<const manifest::AppContext>(
            manifest::build_app_context(manifest::embedded_assets())),
        [replies](const platform::AppHandle&, std::string name, std::string, CommandReply reply) {
            if (replies.contains(name)) return reply(replies[name].dump());
            reply(std::unexpected("command " + name + " not found"));
        });
    popover.show_under(item_at(700, 0));
    auto page = [&](const std::string& body) {
        return testing::gtk::eval(popover.window()->web_view(), body);
    };
    ASSERT_TRUE(spin_until([&] {
        return page("return document.querySelectorAll('.item-row').length;").get<int>() > 10;
    }));
    // Every verdict, and the pointer over a row, which takes the row's focus: its checkbox and
    // Detail button show. The list is then longer than its region and shows its scroll bar.
    EXPECT_EQ(page("const all = [...document.querySelectorAll('.filter-tabs > button')]"
                   ".find((b) => b.textContent === 'All'); all.click(); return true;"),
              true);
    EXPECT_TRUE(spin_until([&] {
        return page("return document.querySelector('.filter-tabs > .is-active')?.textContent;") ==
               "All";
    }));
    const auto [x, y] = popover.origin();
    xdotool({"mousemove", std::to_string(x + 160), std::to_string(y + 262)});
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        set_gtk_prefers_dark(dark);
        ASSERT_TRUE(spin_until([&] {
            return popover.window()->appearance() ==
                       (dark ? Appearance::Dark : Appearance::Light) &&
                   page("return document.documentElement.classList.contains('scheme-light');") ==
                       !dark;
        }));
        spin_for(800ms);
        // In the engine that shows it: nothing of the page reaches past the window's sides, no
        // text is cut without an ellipsis, no badge is cut at all, and every row's cells, the
        // Trash row's too, start on the table head's columns.
        EXPECT_EQ(page(kLayoutAudit), Json::array());
        const std::string scheme = dark ? "dark" : "light";
        shoot(popover, 40)->save((out / ("page-results-" + scheme + ".png")).string());

        // Two rows queued and their confirmation over the window. The page applies a click's
        // changes at its next frame.
        EXPECT_EQ(page("const heads = document.querySelectorAll('.item-row:not(.item-row-trash) >"
                       " .item-row-head'); heads[0].click(); heads[1].click(); return true;"),
                  true);
        const std::string confirm =
            "[...document.querySelectorAll('.pending-bar button')]"
            ".find((b) => b.textContent === 'Confirm')";
        ASSERT_TRUE(spin_until([&] { return page("return " + confirm + " !== undefined;"); }));
        page(confirm + ".click(); return true;");
        ASSERT_TRUE(spin_until(
            [&] { return page("return document.querySelector('.confirm-dialog') !== null;"); }));
        spin_for(300ms);
        shoot(popover, 40)->save((out / ("page-confirm-" + scheme + ".png")).string());
        page(
            "[...document.querySelectorAll('.confirm-dialog button')]"
            ".find((b) => b.textContent === 'Cancel').click(); return true;");

        // A folder's detail view above the delete bar.
        EXPECT_EQ(page("const row = [...document.querySelectorAll('.item-row.has-open')]"
                       ".find((r) => "
                       "r.querySelector('.item-name-text').textContent.startsWith('DevCache-'));"
                       " row.querySelector('.item-open').click(); return true;"),
                  true);
        ASSERT_TRUE(spin_until([&] {
            return page("return document.querySelectorAll('.browse-host .item-row').length;") == 4;
        }));
        // The hidden result list takes no room beside the detail view.
        EXPECT_EQ(page("return document.querySelector('.popover-list:not(.browse-host)')"
                       ".getBoundingClientRect().height;"),
                  0);
        spin_for(300ms);
        shoot(popover, 40)->save((out / ("page-detail-" + scheme + ".png")).string());
        page(
            "[...document.querySelectorAll('.browse-host button')]"
            ".find((b) => b.textContent.endsWith('Back')).click();"
            " [...document.querySelectorAll('.pending-bar button')]"
            ".find((b) => b.textContent === 'Clear').click(); return true;");
        ASSERT_TRUE(spin_until(
            [&] { return page("return document.querySelector('.browse-host') === null;"); }));

        // Back from a detail view the list is where it was scrolled, though hidden meanwhile.
        // Once the scroll event has come, the page has noted the position.
        EXPECT_EQ(page("const list = document.querySelector('.popover-list');"
                       " const noted = new Promise((done) =>"
                       " list.addEventListener('scroll', done, {once: true}));"
                       " list.scrollTop = 300; await noted; return list.scrollTop;"),
                  300);
        page(
            "const row = [...document.querySelectorAll('.item-row.has-open')]"
            ".find((r) => r.getBoundingClientRect().top > 400);"
            " row.querySelector('.item-open').click(); return true;");
        ASSERT_TRUE(spin_until(
            [&] { return page("return document.querySelector('.browse-view') !== null;"); }));
        page(
            "[...document.querySelectorAll('.browse-host button')]"
            ".find((b) => b.textContent.endsWith('Back')).click(); return true;");
        ASSERT_TRUE(spin_until(
            [&] { return page("return document.querySelector('.browse-host') === null;"); }));
        EXPECT_EQ(page("return document.querySelector('.popover-list').scrollTop;"), 300);
        page("document.querySelector('.popover-list').scrollTop = 0; return true;");
        spin_for(300ms);
    }
    set_gtk_prefers_dark(false);
}

// A 1440 × 900 screen (a display of its own) with a panel at the top or the bottom: at each show
// the window is exactly as tall as the work area less the item's gap and an 8-point margin, so
// it lies wholly on the screen with its delete bar; shorter under a taller panel, and tall again
// at the next show once the panel is short again. Each screen is saved once the page has painted.
TEST(ShortScreen, FromATopOrABottomPanelTheWindowLiesOnTheScreenWithItsDeleteBar) {
    ensure_window_manager();
    GdkWindow* root = gdk_get_default_root_window();
    ASSERT_EQ(gdk_window_get_width(root), 1440);
    ASSERT_EQ(gdk_window_get_height(root), 900);
    auto popover = results_popover(results_page_replies(std::time(nullptr)));
    WebKitWebView* view = popover->window()->web_view();
    const std::filesystem::path out = BRINDLE_GTK_PAGE_SNAPSHOT_DIR;
    struct Case {
        const char* name;  // Of the screenshot, if one is saved.
        bool top;
        int panel;
        platform::ScreenRect item;
        int height;
        std::array<int, 2> origin;
    };
    const std::vector<Case> cases = {
        {"top", true, 24, item_at(700, 0), 862, {457, 30}},
        {"bottom", false, 24, item_at(700, 876), 862, {457, 8}},
        {nullptr, true, 300, item_at(700, 276), 586, {457, 306}},
        {nullptr, true, 24, item_at(700, 0), 862, {457, 30}},
    };
    bool queued = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.top ? "top " : "bottom ") + std::to_string(c.panel));
        GtkWidget* dock = panel(c.top, c.panel);
        const int area = 900 - c.panel;
        ASSERT_TRUE(spin_until([&] {
            auto work = popover->app().work_area_at({720, 450});
            return work && work->height == area && work->y == (c.top ? c.panel : 0);
        }));
        popover->show_under(c.item);
        if (!std::exchange(queued, true)) queue_a_row(view);
        // The size the window manager was told, the window's and the page's.
        EXPECT_TRUE(spin_until([&] {
            return gdk_window_get_height(popover->native()) == c.height &&
                   testing::gtk::eval(view, "return innerHeight;") == c.height;
        })) << gdk_window_get_height(popover->native());
        // The window cannot be resized: its smallest and largest size are the one asked for.
        EXPECT_EQ(size_hints(popover->native()),
                  (std::array<long, 4>{510, c.height, 510, c.height}));
        EXPECT_EQ(gdk_window_get_width(popover->native()), 510);
        EXPECT_EQ(popover->origin(), c.origin);
        const Json regions = testing::gtk::eval(view, kRegions);
        expect_whole_regions(regions);
        const auto screen = shoot_once_painted(popover->origin(), regions);
        if (screen && c.name != nullptr)
            screen->save((out / ("short-screen-" + std::string(c.name) + ".png")).string());
        popover->toggle();
        ASSERT_TRUE(spin_until([&] { return popover->window()->is_visible() == false; }));
        gtk_widget_destroy(dock);
        ASSERT_TRUE(spin_until([&] {
            auto work = popover->app().work_area_at({720, 450});
            return work && work->height == 900;
        }));
    }
}

// A 1366 × 768 screen (a display of its own): where the item's place is not known (a second
// launch on a desktop with no tray, "Open Brindle" from the desktop entry with none running, the
// menu's "Open Brindle" before the item was ever clicked) the window is fitted to the work area
// and put in its top-right corner; where a panel gives only the point of a click, the window
// keeps the item's gap from the panel. Either way it lies wholly on the screen with its delete
// bar. Two of the screens are saved once the page has painted.
TEST(SmallScreen, WithoutTheItemsPlaceOrFromAPointTheWindowLiesOnTheScreenWithItsDeleteBar) {
    ensure_window_manager();
    GdkWindow* root = gdk_get_default_root_window();
    ASSERT_EQ(gdk_window_get_width(root), 1366);
    ASSERT_EQ(gdk_window_get_height(root), 768);
    auto popover = results_popover(results_page_replies(std::time(nullptr)));
    WebKitWebView* view = popover->window()->web_view();
    const std::filesystem::path out = BRINDLE_GTK_PAGE_SNAPSHOT_DIR;
    // Where a StatusNotifier host says the click fell, with no size.
    const auto click_at = [](double x, double y) {
        return platform::ScreenRect{{x, y, platform::Unit::Physical},
                                    {0, 0, platform::Unit::Physical}};
    };
    enum class Panel : std::uint8_t { Bare, Top, Bottom };
    struct Case {
        const char* name;  // Of the screenshot, if one is saved.
        const char* what;
        Panel panel;
        std::optional<platform::ScreenRect> item;
        int height;
        std::array<int, 2> origin;
    };
    const std::vector<Case> cases = {
        {"small-screen-corner",
         "no item's place, no panel",
         Panel::Bare,
         std::nullopt,
         754,
         {848, 6}},
        {nullptr, "no item's place, top panel", Panel::Top, std::nullopt, 730, {848, 30}},
        {nullptr, "no item's place, bottom panel", Panel::Bottom, std::nullopt, 730, {848, 6}},
        {nullptr, "a click's point, top panel", Panel::Top, click_at(700, 12), 730, {445, 30}},
        {"small-screen-point-bottom",
         "a click's point, bottom panel",
         Panel::Bottom,
         click_at(700, 756),
         730,
         {445, 8}},
    };
    bool queued = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GtkWidget* dock = c.panel == Panel::Bare ? nullptr : panel(c.panel == Panel::Top, 24);
        const int area = c.panel == Panel::Bare ? 768 : 744;
        ASSERT_TRUE(spin_until([&] {
            auto work = popover->app().work_area_at({683, 384});
            return work && work->height == area && work->y == (c.panel == Panel::Top ? 24 : 0);
        }));
        popover->show_under(c.item);
        if (!std::exchange(queued, true)) queue_a_row(view);
        EXPECT_TRUE(spin_until([&] {
            return gdk_window_get_height(popover->native()) == c.height &&
                   testing::gtk::eval(view, "return innerHeight;") == c.height;
        })) << gdk_window_get_height(popover->native());
        EXPECT_EQ(gdk_window_get_width(popover->native()), 510);
        EXPECT_EQ(popover->origin(), c.origin);
        const Json regions = testing::gtk::eval(view, kRegions);
        expect_whole_regions(regions);
        // The delete bar on the screen, and clear of a bottom panel.
        EXPECT_LE(popover->origin()[1] + regions["bar"]["bottom"].get<double>(),
                  area + (c.panel == Panel::Top ? 24 : 0));
        const auto screen = shoot_once_painted(popover->origin(), regions);
        if (screen && c.name != nullptr)
            screen->save((out / (std::string(c.name) + ".png")).string());
        popover->toggle();
        ASSERT_TRUE(spin_until([&] { return popover->window()->is_visible() == false; }));
        if (dock != nullptr) gtk_widget_destroy(dock);
        ASSERT_TRUE(spin_until([&] {
            auto work = popover->app().work_area_at({683, 384});
            return work && work->height == 768;
        }));
    }
}

// A right click on the item while the window is open: the panel shows the item's menu, which
// grabs the keyboard. That focus loss does not hide the window, which has the focus again when
// the menu closes; the focus going to another window while the menu is open does hide it.
TEST(SmallScreen, TheItemsMenuOverTheOpenWindowLeavesItOpen) {
    ensure_window_manager();
    Popover popover;
    popover.show_under(std::nullopt);
    testing::TempDir dir;
    const auto open_menu = [&](const std::filesystem::path& flag) {
        testing::write_text(flag, "");
        platform::ProcessRequest menu;
        menu.program = testing::gtk::self_path();
        menu.args = {"--menu-grab-while", flag.string()};
        menu.detached = true;
        ASSERT_TRUE(platform::run_process(menu).has_value());
        ASSERT_TRUE(spin_until([&] { return testing::read_text(flag) == "ready"; }, 120s));
    };
    const auto first = dir.path() / "menu";
    open_menu(first);
    // GTK has taken the grab as the window's focus loss; the layer kept it from the shell.
    ASSERT_TRUE(spin_until([&] { return popover.window()->is_focused() == false; }, 60s));
    EXPECT_EQ(popover.unfocused(), 0);
    EXPECT_EQ(popover.window()->is_visible(), true);
    std::filesystem::remove(first);
    EXPECT_TRUE(spin_until([&] { return popover.window()->is_focused() == true; }, 60s));
    EXPECT_EQ(popover.window()->is_visible(), true);

    const auto second = dir.path() / "menu-again";
    open_menu(second);
    ASSERT_TRUE(spin_until([&] { return popover.window()->is_focused() == false; }, 60s));
    GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(other), 300, 200);
    gtk_widget_show(other);
    ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(other) != FALSE; }));
    // Until the window manager has made the window viewable, the display refuses the focus.
    GdkWindow* native = gtk_widget_get_window(other);
    GdkDisplay* display = gdk_window_get_display(native);
    EXPECT_TRUE(spin_until(
        [&] {
            gdk_x11_display_error_trap_push(display);
            XSetInputFocus(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(native), RevertToParent,
                           CurrentTime);
            gdk_x11_display_error_trap_pop_ignored(display);
            return popover.window()->is_visible() == false;
        },
        60s));
    EXPECT_EQ(popover.unfocused(), 1);
    std::filesystem::remove(second);
    gtk_widget_destroy(other);
}

}  // namespace
}  // namespace brindle::gtk
