#include "watch/watch.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <thread>
#include <utility>

#include "auto_scan/categories.hpp"
#include "auto_scan/coordinator.hpp"
#include "change_queue/path_rules.hpp"
#include "config/config.hpp"
#include "paths/components.hpp"
#include "platform/file_stat.hpp"
#include "platform/home.hpp"
#include "platform/runtime.hpp"
#include "platform/trash_dir.hpp"

namespace brindle::watch {

namespace {

namespace fs = std::filesystem;

// The fixed roots after the user's Trash, relative to the home, in order.
constexpr std::array<std::string_view, 14> kFixedAfterTrash = {
    "Library/Caches", "Library/Logs", "Library/Developer", "Library/pnpm", ".npm", ".yarn",
    ".bun",           ".cargo",       ".gradle",           ".m2",          ".nvm", ".pyenv",
    ".rbenv",         ".cocoapods",
};

fs::path expand_search_path(const std::string& entry, const std::optional<fs::path>& home) {
    if (!home) return entry;
    if (entry == "~") return *home;
    if (entry.starts_with("~/")) return *home / entry.substr(2);
    return entry;
}

void print_line(const std::string& text) {
    const std::string line = "fs watch: " + text + "\n";
    std::fputs(line.c_str(), stderr);
}

}  // namespace

std::vector<fs::path> watch_roots() {
    const std::optional<fs::path> home = platform::home_dir();
    std::vector<fs::path> roots;
    if (auto config = config::read_app_config()) {
        for (const std::string& entry : config->scan.search_paths) {
            fs::path root = expand_search_path(entry, home);
            if (home && paths::components(root.native()) == paths::components(home->native()))
                continue;
            if (change_queue::is_ignored_watch_path(root)) continue;
            roots.push_back(std::move(root));
        }
    }
    if (home) {
        roots.push_back(*home / "Downloads");
        roots.push_back(platform::user_trash_dir(*home));
        for (std::string_view rel : kFixedAfterTrash) roots.push_back(*home / rel);
    }
    return roots;
}

void PendingPaths::add(const std::vector<fs::path>& paths) {
    std::lock_guard lock(mutex_);
    for (const fs::path& path : paths) paths_.insert(path.native());
}

void PendingPaths::add_overflow() {
    std::lock_guard lock(mutex_);
    overflowed_ = true;
}

Flush PendingPaths::take() {
    std::set<std::string> taken;
    Flush out;
    {
        std::lock_guard lock(mutex_);
        taken.swap(paths_);
        out.overflowed = std::exchange(overflowed_, false);
    }
    out.paths.reserve(taken.size());
    while (!taken.empty()) out.paths.push_back(std::move(taken.extract(taken.begin()).value()));
    return out;
}

bool PendingPaths::empty() const {
    std::lock_guard lock(mutex_);
    return paths_.empty() && !overflowed_;
}

void on_fs_event(PendingPaths& pending,
                 const std::expected<platform::FsEvent, std::string>& event) {
    if (!event || event->kind == platform::FsEventKind::Access) return;
    if (event->overflow) pending.add_overflow();
    pending.add(event->paths);
}

std::optional<Flush> FlushTimer::tick(PendingPaths& pending,
                                      std::chrono::steady_clock::time_point now) {
    if (now - last_flush_ < kFlushSpacing) return std::nullopt;
    Flush taken = pending.take();
    if (taken.paths.empty() && !taken.overflowed) return std::nullopt;
    last_flush_ = now;
    return taken;
}

void flush_paths(auto_scan::AutoScanCoordinator& coordinator, std::vector<fs::path> paths) {
    for (fs::path& path : paths) {
        if (change_queue::is_ignored_watch_path(path)) continue;
        if (coordinator.is_delete_suppressed(path)) continue;
        const std::vector<models::Category> categories = change_queue::categories_for_path(path);
        if (categories.empty()) continue;
        coordinator.queue.enqueue_path(path);
        if (std::ranges::find(categories, models::Category::DevStores) != categories.end())
            coordinator.queue.enqueue_store(std::move(path));
    }
}

void flush(auto_scan::AutoScanCoordinator& coordinator, Flush pending) {
    flush_paths(coordinator, std::move(pending.paths));
    if (!pending.overflowed) return;
    auto categories = auto_scan::read_enabled_categories();
    coordinator.queue.enqueue_categories(categories ? *categories
                                                    : auto_scan::enabled_categories({}));
}

std::string run_watch(const std::shared_ptr<auto_scan::AutoScanCoordinator>& coordinator) {
    auto pending = std::make_shared<PendingPaths>();
    FlushTimer timer(std::chrono::steady_clock::now());
    auto watcher = platform::FsWatcher::create(
        [pending](std::expected<platform::FsEvent, std::string> event) {
            on_fs_event(*pending, event);
        },
        print_line);
    if (!watcher) return "watcher: " + watcher.error();
    for (const fs::path& root : watch_roots()) {
        if (!platform::file_stat(root, true)) continue;
        (void)(*watcher)->watch_recursive(root);
    }
    for (;;) {
        std::this_thread::sleep_for(kTickInterval);
        if (auto taken = timer.tick(*pending, std::chrono::steady_clock::now()))
            flush(*coordinator, std::move(*taken));
    }
}

void spawn_fs_watch(std::shared_ptr<auto_scan::AutoScanCoordinator> coordinator) {
    platform::spawn_detached(
        [coordinator = std::move(coordinator)] { print_line(run_watch(coordinator)); });
}

}  // namespace brindle::watch
