#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "auto_scan/activity_watcher.hpp"
#include "auto_scan/coordinator.hpp"
#include "config/config.hpp"
#include "events/sink.hpp"
#include "platform/runtime.hpp"
#include "scan_cache/state.hpp"
#include "scanner/table.hpp"

namespace brindle::auto_scan {

// What a drain is handed besides the results and the coordinator; the defaults are the
// application's own sources.
struct DrainOptions {
    // The user-activity watcher of background drains (its idle source and period).
    ActivityWatch watch;
    // The idle time recorded when user activity stopped a background drain;
    // `power::idle_seconds` when empty.
    std::function<std::uint64_t()> idle_seconds;
    // The scanners; `scanner::default_scanner_table()` when none.
    const scanner::ScannerTable* table = nullptr;
    // Reads the configuration; `config::read_app_config` when empty.
    std::function<std::expected<config::AppConfig, std::string>()> read_config;
    // Starts the threads a drain brings with it: its activity watcher, its inventory warm-up and,
    // for `request_committed_drain`, the drain's own thread. Detached threads when empty; tests
    // hand one that joins what it started.
    platform::ThreadStarter start_thread;
};

// Runs one drain on the calling thread and returns when it has ended: up to three passes (one
// for a background drain) that each take the queued changes, add the enabled categories never
// scanned in full, and scan category by category through the engine, merging each category
// into the shared results as it ends. Events go to `sink`; the activity log records the drain
// and each category. The caller has claimed `coordinator->running`; the drain clears it, with
// `committed_pending` and `committed`, at its end.
//
// Only scans that end and merge reach the walk index (a dropped or failed scan's walk is rolled
// back), and a committed request that arrives at any time before the end is answered with
// `scan_complete`.
void run_drain(std::shared_ptr<events::EventSink> sink,
               std::shared_ptr<scan_cache::AppScanState> state,
               std::shared_ptr<AutoScanCoordinator> coordinator, bool background,
               const DrainOptions& options = {});

// Loads the stored results into `state` for start-up (`scan_cache::hydrate_state`), leaving out
// every item whose path no longer exists (`scan_cache::drop_vanished_items`, which writes the file
// once when any went; its write error is the result, the items left out all the same). When no
// usable results came in (no file, a damaged one or a read error) while a walk index is saved,
// the walk index starts afresh (no directory records, no completed categories), so the first
// drain scans everything again instead of trusting walks whose findings are gone. A Downloads
// item whose recorded measure came before a new boot or a step of the wall clock is measured
// again at once (`scanner::downloads::measured_before_the_clock_was_set`), so that the first
// deletion of it is not refused for want of when it was measured. Returns the load's error (or a
// write's), which the caller reports; a failed reset is ignored like any index save.
std::expected<void, std::string> load_results_at_start(scan_cache::AppScanState& state);

}  // namespace brindle::auto_scan
