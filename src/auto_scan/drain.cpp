#include "auto_scan/drain.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "activity_log/activity_log.hpp"
#include "auto_scan/categories.hpp"
#include "change_queue/coalesce.hpp"
#include "change_queue/path_rules.hpp"
#include "change_queue/queue.hpp"
#include "config/config.hpp"
#include "dev_stores/lifecycle.hpp"
#include "json/strict.hpp"
#include "models/json.hpp"
#include "paths/components.hpp"
#include "paths/text.hpp"
#include "platform/file_stat.hpp"
#include "platform/home.hpp"
#include "platform/thread_priority.hpp"
#include "power/idle.hpp"
#include "scan_cache/scan_cache.hpp"
#include "scan_cache/store.hpp"
#include "scanner/downloads.hpp"
#include "scanner/engine.hpp"
#include "scanner/summary.hpp"
#include "walk_index/walk_index.hpp"

namespace brindle::auto_scan {

namespace {

namespace fs = std::filesystem;
using models::Category;
using Clock = std::chrono::steady_clock;

std::uint64_t ms_since(Clock::time_point start) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

void print_error(std::string_view context, const std::string& error) {
    std::string line(context);
    line += error;
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

std::string text_json(std::string_view text) { return json::dump(json::Value(std::string(text))); }

std::string category_json(Category c) { return text_json(models::name(c)); }

bool contains(const std::vector<Category>& list, Category c) {
    return std::find(list.begin(), list.end(), c) != list.end();
}

// Why a drain stopped before its work was done.
enum class Stop {
    None,
    UserActivity,  // the check before a category, a dropped scan or the pass end
    ConfigError,   // the first or second configuration could not be read
};

// One root of a pass with the categories it stands for: those of the root itself and those of
// every batch path at or under it. A change inside `app/node_modules` lifted to `app` still asks
// for DevCache at `app`, although `app` alone yields none.
struct Root {
    fs::path path;
    std::vector<Category> categories;
};

std::vector<Root> pass_roots(const change_queue::DrainBatch& batch) {
    std::vector<Root> roots;
    for (auto& path : change_queue::ancestor_roots(batch.paths)) {
        Root root{std::move(path), {}};
        root.categories = change_queue::categories_for_path(root.path);
        roots.push_back(std::move(root));
    }
    for (const auto& path : batch.paths) {
        const auto categories = change_queue::categories_for_path(path);
        for (auto& root : roots) {
            if (!paths::is_within(path.native(), root.path.native())) continue;
            for (Category c : categories)
                if (!contains(root.categories, c)) root.categories.push_back(c);
        }
    }
    return roots;
}

struct WorkItem {
    Category category;
    scanner::ScanScope scope;
};

// The categories of the pass and what each scans, in scan order: the missing categories in full
// first, then the others of the batch that are enabled, in the order scans run them.
std::vector<WorkItem> work_list(const std::vector<Category>& missing,
                                const std::vector<Category>& enabled,
                                const change_queue::DrainBatch& batch,
                                const std::vector<Root>& roots) {
    std::vector<WorkItem> list;
    for (Category c : missing) list.push_back({c, scanner::ScanScope::full()});

    std::set<Category> work_set = batch.categories;
    for (const auto& root : roots) work_set.insert(root.categories.begin(), root.categories.end());
    if (!batch.stores.empty()) work_set.insert(Category::DevStores);

    for (Category c : scanner::category_order()) {
        if (!work_set.contains(c) || contains(missing, c) || !contains(enabled, c)) continue;
        if (batch.categories.contains(c)) {
            list.push_back({c, scanner::ScanScope::full()});
            continue;
        }
        std::vector<fs::path> scope;
        for (const auto& root : roots)
            if (contains(root.categories, c)) scope.push_back(root.path);
        if (!scope.empty()) list.push_back({c, scanner::ScanScope::of_paths(std::move(scope))});
    }
    return list;
}

// What the pass has not yet handled, to be put back into the queue when it is stopped. A root
// leaves only once every category of the work list that it stands for is handled, so a stop
// after its first category keeps the changes the later ones still need.
class RestoreBatch {
  public:
    RestoreBatch(const change_queue::DrainBatch& batch, const std::vector<Root>& roots,
                 const std::vector<WorkItem>& list)
        : stores_(batch.stores), categories_(batch.categories) {
        for (const auto& root : roots) {
            Pending pending{root.path, {}};
            for (const auto& item : list)
                if (contains(root.categories, item.category) &&
                    !contains(pending.waiting, item.category))
                    pending.waiting.push_back(item.category);
            roots_.push_back(std::move(pending));
        }
    }

    void handled(Category c) {
        categories_.erase(c);
        std::erase_if(roots_, [c](Pending& pending) {
            if (pending.waiting.empty()) return false;
            std::erase(pending.waiting, c);
            return pending.waiting.empty();
        });
    }

    change_queue::DrainBatch batch() const {
        change_queue::DrainBatch batch;
        for (const auto& pending : roots_) batch.paths.push_back(pending.path);
        batch.stores = stores_;
        batch.categories = categories_;
        return batch;
    }

  private:
    struct Pending {
        fs::path path;
        std::vector<Category> waiting;  // empty from the start: stands for nothing scanned
    };
    std::vector<Pending> roots_;
    std::vector<fs::path> stores_;
    std::set<Category> categories_;
};

void save_index(const walk_index::WalkIndex& index) { (void)index.save(); }

// The pass's walk index, and whether `walk-index.json` holds it as it stands: a category that
// changed nothing in the index (a scan of a category that walks nothing, or of folders that did
// not change) does not rewrite the whole file.
class PassIndex {
  public:
    // The saved index, which the file holds (a missing or unreadable file reads as empty).
    PassIndex() : index_(walk_index::load()) {}

    walk_index::WalkIndex& get() { return index_; }

    void checkpoint() { index_.checkpoint(); }
    // Keeps what the scan changed since the checkpoint; the file no longer holds it when
    // anything changed.
    void commit() {
        if (index_.changed_since_checkpoint()) saved_ = false;
        index_.commit();
    }
    // Back to the state at the checkpoint, which the file holds when it did then.
    void rollback() { index_.rollback(); }

    // Writes the index unless the file holds it already. A failed save is ignored: the file is
    // then written whole at the next save.
    void save() {
        if (!saved_) saved_ = index_.save().has_value();
    }

  private:
    walk_index::WalkIndex index_;
    bool saved_ = true;
};

class Drain {
  public:
    Drain(std::shared_ptr<events::EventSink> sink, std::shared_ptr<scan_cache::AppScanState> state,
          std::shared_ptr<AutoScanCoordinator> coordinator, bool background,
          const DrainOptions& options)
        : sink_(std::move(sink)),
          state_(std::move(state)),
          coordinator_(std::move(coordinator)),
          options_(options),
          table_(options.table ? *options.table : scanner::default_scanner_table()),
          started_background_(background),
          background_(background),
          trigger_(background ? "auto" : "open") {}

    void run() {
        start();
        for (int passes = 0; passes < 3;) {
            ++passes;
            if (!pass()) break;
            if (stop_ == Stop::None && cancelled_by_user()) stop_ = Stop::UserActivity;
            if (stop_ != Stop::None) break;
            if (started_background_ || background_ || coordinator_->queue.empty()) break;
        }
        end();
    }

  private:
    const platform::ThreadStarter& thread_starter() const {
        static const platform::ThreadStarter detached = platform::start_detached_thread;
        return options_.start_thread ? options_.start_thread : detached;
    }

    bool committed() const { return coordinator_->committed.load(std::memory_order_acquire); }
    bool cancel_set() const { return state_->cancel.load(std::memory_order_acquire); }
    bool cancelled_by_user() const { return cancel_set() && !committed(); }

    std::expected<config::AppConfig, std::string> read_config() const {
        return options_.read_config ? options_.read_config() : config::read_app_config();
    }

    void emit(std::string_view name, std::string_view payload) { sink_->emit(name, payload); }

    void start() {
        start_ = Clock::now();
        state_->cancel.store(false, std::memory_order_release);
        if (!background_) {
            // A background drain leaves the flag alone: a request that came in since the loop
            // claimed the drain must not be wiped out.
            coordinator_->committed.store(true, std::memory_order_release);
            activity_log::log_scan_started("open", "drain", "committed");
            emit("auto_scan_started", "null");
            return;
        }
        const std::uint64_t generation = coordinator_->start_drain_generation();
        spawn_hid_cancel(state_, coordinator_, generation, options_.watch, thread_starter());
        if (committed()) {
            activity_log::log_scan_started("auto", "drain", "committed");
            emit("auto_scan_started", "null");
        } else {
            activity_log::log_scan_started("auto", "drain", "background");
        }
    }

    // One pass; false when the drain goes to its end at once.
    bool pass() {
        if (committed()) {
            (void)platform::set_thread_class(platform::ThreadClass::Utility);
            background_ = false;
        }

        auto first = read_config();
        if (!first) {
            print_error("auto scan config: ", first.error());
            stop_ = Stop::ConfigError;
            config_error_ = first.error();
            return false;
        }
        const auto enabled_first = enabled_categories(first->scan.enabled_categories);
        // One load serves the missing categories and the pass's scans: only a drain writes the
        // file, and one drain runs at a time, so a second load would parse the same bytes.
        PassIndex index;
        std::vector<Category> missing;
        for (Category c : enabled_first)
            if (!contains(index.get().completed_categories(), c) && !contains(missing, c))
                missing.push_back(c);

        change_queue::DrainBatch batch = coordinator_->queue.take();
        if (batch.paths.empty() && batch.stores.empty() && batch.categories.empty() &&
            missing.empty())
            return false;

        auto second = read_config();
        if (!second) {
            print_error("auto scan drain: ", second.error());
            // The changes were taken but not scanned: they wait for the next drain.
            coordinator_->queue.restore(std::move(batch));
            if (!background_) {
                activity_log::log_scan_cancelled("auto", "error: " + second.error());
                emit("scan_failed", text_json(second.error()));
            }
            stop_ = Stop::ConfigError;
            config_error_ = second.error();
            return false;
        }
        const auto enabled = enabled_categories(second->scan.enabled_categories);
        const std::vector<Root> roots = pass_roots(batch);

        if (!batch.stores.empty() &&
            contains(index.get().completed_categories(), Category::DevStores))
            dev_stores::refresh_for_changed_paths(*sink_, *state_, batch.stores);

        const std::vector<WorkItem> list = work_list(missing, enabled, batch, roots);
        RestoreBatch restore(batch, roots, list);

        for (const auto& item : list) {
            if (!scan_category(item, second->scan, index, restore)) {
                coordinator_->queue.restore(restore.batch());
                index.save();
                stop_ = Stop::UserActivity;
                return false;
            }
        }
        return true;
    }

    // Scans one category of the pass; false when user activity stops the pass.
    bool scan_category(const WorkItem& item, const models::ScanConfig& scan_config,
                       PassIndex& index, RestoreBatch& restore) {
        const Category c = item.category;
        if (cancel_set()) {
            if (!committed()) return false;
            // The drain serves the user now; a cancel left by the activity watcher would empty
            // every category it still has to scan.
            state_->cancel.store(false, std::memory_order_release);
        }

        emit("category_scan_started", category_json(c));
        const scanner::ScopeList scope_list = item.scope.list();
        scan_cache::ScanStart begun = scan_cache::begin_category_scan(*state_, c, scope_list);
        // The category as the results now hold it: a scoped scan leaves its items elsewhere in
        // place, and the page must not lose them should the scan end without a merge.
        emit("scan_merged",
             models::to_json(models::CategoryMerged{c, std::move(begun.kept), begun.summary}));

        models::ScanConfig config = scan_config;
        config.enabled_categories = {c};
        const bool full = item.scope.is_full();
        const std::string scan_type = full ? "full" : "target";
        std::optional<std::vector<std::string>> targets;
        if (!full) {
            targets.emplace();
            for (const auto& path : *scope_list)
                targets->push_back(paths::path_text(path.native()));
        }
        activity_log::log_scan_started("category", scan_type, std::string(models::name(c)),
                                       std::move(targets));
        const auto category_start = Clock::now();

        // Only a scan whose items are merged may change the index: a dropped walk would make
        // its folders look unchanged, hiding their findings until they change again.
        index.checkpoint();
        auto outcome = scanner::run_scan(table_, *sink_, state_->cancel, config, true, item.scope,
                                         &index.get(), begun.previous);
        if (outcome && cancel_set() && committed()) {
            // Promoted while the scan ran: the watcher's cancel is stale, so scan once more.
            index.rollback();
            state_->cancel.store(false, std::memory_order_release);
            index.checkpoint();
            outcome = scanner::run_scan(table_, *sink_, state_->cancel, config, true, item.scope,
                                        &index.get(), begun.previous);
        }

        if (!outcome) {
            fail_category(c, outcome.error(), index);
            restore.handled(c);
            return true;
        }
        if (cancel_set()) {
            index.rollback();
            index.save();
            activity_log::log_scan_cancelled("category", "cancelled by user or state");
            emit_held_category(c);
            return committed();
        }

        auto merged =
            scan_cache::merge_category_scoped(*state_, c, std::move(outcome->items), scope_list);
        if (!merged) {
            fail_category(c, merged.error(), index);
            restore.handled(c);
            return true;
        }
        models::CategoryMerged payload{c, {}, std::move(merged->summary)};
        for (auto& found : merged->items)
            if (found.category == c) payload.items.push_back(std::move(found));
        emit("scan_merged", models::to_json(payload));
        if (full) index.get().add_completed_category(c);
        index.commit();
        index.save();
        std::uint64_t bytes = 0;
        for (const auto& found : payload.items) bytes += found.size_bytes;
        activity_log::log_scan_completed("category", scan_type, bytes, payload.items.size(),
                                         ms_since(category_start));
        if (full && c == Category::DevStores)
            (void)dev_stores::spawn_inventory_warmup(sink_, thread_starter());
        restore.handled(c);
        return true;
    }

    void fail_category(Category c, const std::string& error, PassIndex& index) {
        print_error("auto scan category: ", error);
        if (!background_) {
            activity_log::log_scan_cancelled("auto", "error: " + error);
            emit("scan_failed", text_json(error));
        }
        index.rollback();
        index.save();
        emit_held_category(c);
    }

    // After a category's scan that merged nothing: `scan_merged` with the category as the
    // results hold it, so that the page drops what the scan reported found and was never merged.
    void emit_held_category(Category c) {
        models::CategoryMerged held{c, {}, {}};
        {
            auto items = state_->items.lock();
            for (const auto& item : *items)
                if (item.category == c) held.items.push_back(item);
            const auto summary = state_->summary.lock();
            held.summary = *summary ? **summary : scanner::summarize_items(*items);
        }
        emit("scan_merged", models::to_json(held));
    }

    void end() {
        *coordinator_->last_drain.lock() = Clock::now();
        coordinator_->committed_pending.store(false, std::memory_order_release);
        // Read as it is cleared: a request that came in at any time during the drain is
        // answered by this drain's end.
        if (coordinator_->committed.exchange(false, std::memory_order_acq_rel)) background_ = false;
        coordinator_->running.store(false, std::memory_order_release);

        if (background_ && stop_ == Stop::UserActivity) {
            const std::uint64_t idle =
                options_.idle_seconds ? options_.idle_seconds() : power::idle_seconds();
            activity_log::log_auto_scan_skipped("user_active", idle);
            return;
        }
        if (background_ && stop_ == Stop::ConfigError) {
            activity_log::log_scan_cancelled("auto", "error: " + config_error_);
            return;
        }
        const models::ScanSummary summary = scan_cache::refresh_summary(*state_);
        activity_log::log_scan_completed(trigger_, "drain", summary.total_bytes,
                                         summary.total_items, ms_since(start_));
        if (!background_) emit("scan_complete", models::to_json(summary));
    }

    std::shared_ptr<events::EventSink> sink_;
    std::shared_ptr<scan_cache::AppScanState> state_;
    std::shared_ptr<AutoScanCoordinator> coordinator_;
    const DrainOptions& options_;
    const scanner::ScannerTable& table_;
    const bool started_background_;
    bool background_;
    const std::string trigger_;
    Clock::time_point start_;
    Stop stop_ = Stop::None;
    std::string config_error_;
};

// The Downloads item measured again when its recorded measure came before a new boot or a step
// of the wall clock: nothing tells any more which of its entries changed since.
std::expected<void, std::string> measure_downloads_again_after_a_clock_step(
    scan_cache::AppScanState& state) {
    constexpr std::string_view kDownloadsItemId = "downloads-folder";
    std::optional<models::ScanItem> held;
    {
        const auto items = state.items.lock();
        const auto item = std::ranges::find(*items, kDownloadsItemId, &models::ScanItem::id);
        if (item != items->end()) held = *item;
    }
    if (!held || !scanner::downloads::measured_before_the_clock_was_set(*held)) return {};
    const auto home = platform::home_dir();
    if (!home) return {};
    auto found = scanner::downloads::scan_downloads(*home, std::nullopt);
    if (!found) return {};
    auto replaced = scan_cache::replace_item(state, kDownloadsItemId, std::move(*found));
    if (replaced.write_error) return std::unexpected(std::move(*replaced.write_error));
    return {};
}

}  // namespace

void run_drain(std::shared_ptr<events::EventSink> sink,
               std::shared_ptr<scan_cache::AppScanState> state,
               std::shared_ptr<AutoScanCoordinator> coordinator, bool background,
               const DrainOptions& options) {
    Drain(std::move(sink), std::move(state), std::move(coordinator), background, options).run();
}

std::expected<void, std::string> load_results_at_start(scan_cache::AppScanState& state) {
    auto loaded = scan_cache::hydrate_state(state);
    if (loaded && *loaded) {
        // A deletion cut short before its prune, or files removed while the program was down,
        // would otherwise stay listed until a full scan of their category.
        if (auto dropped = scan_cache::drop_vanished_items(state); !dropped)
            return std::unexpected(std::move(dropped.error()));
        return measure_downloads_again_after_a_clock_step(state);
    }
    if (auto file = walk_index::index_path(); file && platform::file_stat(*file, true))
        save_index(walk_index::WalkIndex{});
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    return {};
}

}  // namespace brindle::auto_scan
