/*
 * Tests how the tray follows disk space. apply_tray_disk_icon finds the status item, measures,
 * sets the icon and then the tooltip, and then emits disk-updated with the measurement as JSON.
 * run_disk_monitor repeats that refresh after each sleep until its stop token fires.
 * spawn_disk_monitor refreshes once on the calling thread before it hands a task to the injected
 * starter. A FakeApp records status item requests and emitted events, and Measure callbacks
 * replace real volume reads so each test picks the pressure.
 */
#include "disk/monitor.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stop_token>
#include <string>
#include <vector>

#include "disk/icon.hpp"
#include "disk/tooltip.hpp"
#include "models/json.hpp"
#include "support/fake_desktop.hpp"
#include "support/temp_home.hpp"

namespace brindle::disk {
namespace {

using models::DiskInfo;
using models::DiskPressure;

// Decimal bytes: 14 GB free of 200 GB, shown as 14.0 GB, is Warn; used is total minus available.
const DiskInfo kLow{200'000'000'000, 14'000'000'000, 186'000'000'000, DiskPressure::Warn};
const DiskInfo kRoomy{200'000'000'000, 150'000'000'000, 50'000'000'000, DiskPressure::Ok};

// A fake application with the status item as start-up builds it.
struct Tray {
    // Creates the item as start-up does, with the Ok icon and the plain tooltip; calls() on the
    // fetched fake records only requests made after creation.
    Tray() {
        auto created = app.desktop->create_status_item(
            {.id = "brindle-tray", .icon = status_icon(DiskPressure::Ok), .tooltip = "Brindle"});
        EXPECT_TRUE(created.has_value());
        item = app.desktop->fake_status_item("brindle-tray");
    }

    testing::FakeApp app;
    std::shared_ptr<testing::FakeStatusItem> item;
};

// The returned Measure always yields `info`, and it counts each call through `calls` when that is
// non-null; the counter must outlive the callback.
Measure measuring(const DiskInfo& info, int* calls = nullptr) {
    return [info, calls]() -> std::expected<DiskInfo, std::string> {
        if (calls != nullptr) ++*calls;
        return info;
    };
}

// Zero calls shows that the item lookup comes before the measurement and stops the refresh.
TEST(ApplyTrayDiskIcon, WithoutTheStatusItemMeasuresNothing) {
    testing::FakeApp app;
    int calls = 0;
    apply_tray_disk_icon(app.handle, measuring(kLow, &calls));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(app.desktop->events.events().empty());
}

// A failed measurement leaves the start-up tooltip and sends no event, so the page keeps its last
// data.
TEST(ApplyTrayDiskIcon, AFailedMeasurementChangesAndSendsNothing) {
    Tray tray;
    apply_tray_disk_icon(tray.app.handle, [] {
        return std::expected<DiskInfo, std::string>(std::unexpect, "statfs failed");
    });
    EXPECT_TRUE(tray.item->calls().empty());
    EXPECT_EQ(tray.item->tooltip(), "Brindle");
    EXPECT_TRUE(tray.app.desktop->events.events().empty());
}

TEST(ApplyTrayDiskIcon, SetsIconThenTooltipThenSendsTheMeasurement) {
    Tray tray;
    std::vector<std::vector<std::string>> calls_at_event;
    // Snapshots the item's requests as each event is emitted, proving both set requests come
    // before the event.
    tray.app.desktop->watch_events(
        [&](std::string_view) { calls_at_event.push_back(tray.item->calls()); });
    apply_tray_disk_icon(tray.app.handle, measuring(kLow));

    const std::vector<std::string> both = {"set_icon", "set_tooltip"};
    EXPECT_EQ(tray.item->calls(), both);
    ASSERT_EQ(calls_at_event.size(), 1u);
    EXPECT_EQ(calls_at_event[0], both);
    const platform::StatusItemSpec shown = tray.item->spec();
    // The Warn icon is a full-colour 128 × 128 image, not a template, so its colour shows.
    EXPECT_EQ(shown.icon.pixels, status_icon(DiskPressure::Warn).pixels);
    EXPECT_EQ(shown.icon.width, 128u);
    EXPECT_EQ(shown.icon.height, 128u);
    EXPECT_FALSE(shown.icon_is_template);
    EXPECT_EQ(shown.tooltip, "Brindle \xe2\x80\x94 Low disk space (14.0 GB free)");
    const auto events = tray.app.desktop->events.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "disk-updated");
    EXPECT_EQ(events[0].payload, models::to_json(kLow));

    // Space freed: the disc goes at once.
    apply_tray_disk_icon(tray.app.handle, measuring(kRoomy));
    EXPECT_EQ(tray.item->spec().icon.pixels,
              std::vector<std::uint8_t>(base_icon_pixels().begin(), base_icon_pixels().end()));
    EXPECT_EQ(tray.item->tooltip(), "Brindle \xe2\x80\x94 150.0 GB free");
    EXPECT_EQ(tray.app.desktop->events.events().back().payload, models::to_json(kRoomy));
}

// A failing set_icon still lets the tooltip and event run; a failing set_tooltip keeps kLow's
// text, yet the second event is still sent.
TEST(ApplyTrayDiskIcon, AFailedRequestLeavesTheNextStepsToRun) {
    Tray tray;
    tray.item->fail("set_icon");
    apply_tray_disk_icon(tray.app.handle, measuring(kLow));
    EXPECT_EQ(tray.item->tooltip(), tooltip_text(kLow));
    EXPECT_EQ(tray.app.desktop->events.named("disk-updated").size(), 1u);

    tray.item->fail("set_tooltip");
    apply_tray_disk_icon(tray.app.handle, measuring(kRoomy));
    EXPECT_EQ(tray.item->tooltip(), tooltip_text(kLow));
    EXPECT_EQ(tray.app.desktop->events.named("disk-updated").size(), 2u);
}

// With no Measure passed, the real home is measured; the missing folder makes that fail, which
// behaves like any failed measurement.
TEST(ApplyTrayDiskIcon, AMissingHomeFolderKeepsTheStartUpTooltip) {
    testing::TempHome home;
    testing::ScopedEnv gone("HOME", (home / "gone").string());
    Tray tray;
    apply_tray_disk_icon(tray.app.handle);
    EXPECT_EQ(tray.item->tooltip(), "Brindle");
    EXPECT_TRUE(tray.item->calls().empty());
    EXPECT_TRUE(tray.app.desktop->events.events().empty());
}

// The stop is already requested, so no refresh runs, because the loop sleeps before each one.
TEST(RunDiskMonitor, SleepsBeforeEachRefresh) {
    Tray tray;
    int calls = 0;
    std::stop_source stopped;
    stopped.request_stop();
    run_disk_monitor(tray.app.handle,
                     {.period = std::chrono::hours(1), .measure = measuring(kLow, &calls)},
                     stopped.get_token());
    EXPECT_EQ(calls, 0);

    std::stop_source stop;
    // With a zero period, the third measurement requests the stop; that refresh still finishes and
    // emits, and the loop then ends, giving exactly 3 of each.
    run_disk_monitor(tray.app.handle,
                     {.period = std::chrono::milliseconds(0),
                      .measure = [&]() -> std::expected<DiskInfo, std::string> {
                          if (++calls == 3) stop.request_stop();
                          return kLow;
                      }},
                     stop.get_token());
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(tray.app.desktop->events.named("disk-updated").size(), 3u);
}

// The starter is handed the loop task but never runs it, so everything seen comes from the one
// synchronous refresh, and the event count read inside the starter shows it happened first.
TEST(SpawnDiskMonitor, RefreshesOnceOnTheCallingThreadThenStartsItsThread) {
    testing::TempHome home;
    Tray tray;
    int started = 0;
    std::size_t events_when_started = 0;
    spawn_disk_monitor(tray.app.handle, [&](platform::Task) -> std::expected<void, std::string> {
        ++started;
        events_when_started = tray.app.desktop->events.events().size();
        return {};
    });
    EXPECT_EQ(started, 1);
    EXPECT_EQ(events_when_started, 1u);
    EXPECT_EQ(tray.item->calls(), (std::vector<std::string>{"set_icon", "set_tooltip"}));
    EXPECT_NE(tray.item->tooltip(), "Brindle");
}

}  // namespace
}  // namespace brindle::disk
