#include "scanner/downloads.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "places/places.hpp"
#include "platform/clock.hpp"
#include "support/temp_home.hpp"

namespace brindle::scanner::downloads {
namespace {

namespace fs = std::filesystem;

std::vector<models::ScanItem> run(const fs::path& home,
                                  std::optional<std::vector<fs::path>> scope = std::nullopt) {
    ScopeList list;
    if (scope) list = std::span<const fs::path>(*scope);
    auto result = scan_downloads(home, list);
    EXPECT_TRUE(result.has_value());
    return result.value_or(std::vector<models::ScanItem>{});
}

TEST(DownloadsScan, ReportsTheWholeFolderAsOneItem) {
    testing::TempHome home;
    EXPECT_TRUE(run(home.path()).empty());  // missing
    testing::make_dir(home / "Downloads" / "empty");
    EXPECT_TRUE(run(home.path()).empty());  // nothing but empty folders

    testing::write_file(home / "Downloads" / "a.zip", 3000);
    testing::write_file(home / "Downloads" / "sub" / "b", 500);
    fs::create_symlink(home / "Downloads" / "a.zip", home / "Downloads" / "link");
    testing::set_mtime(home / "Downloads", 1'600'000'000);
    const auto items = run(home.path());
    ASSERT_EQ(items.size(), 1u);
    const models::ScanItem& item = items[0];
    EXPECT_EQ(item.id, "downloads-folder");
    EXPECT_EQ(item.category, models::Category::Downloads);
    EXPECT_EQ(item.name, "Downloads");
    EXPECT_EQ(item.path, (home / "Downloads").string());
    EXPECT_EQ(item.size_bytes, 3500u);  // the link inside counts nothing
    EXPECT_EQ(item.last_modified, 1'600'000'000);
    EXPECT_FALSE(item.last_accessed);
    EXPECT_EQ(item.verdict, models::Verdict::Review);
    EXPECT_EQ(item.description, "Everything in your Downloads folder.");
    EXPECT_TRUE(item.is_deletable);
    EXPECT_TRUE(item.has_children);
    EXPECT_EQ(item.cache_kind, "Downloads");

    // A scope inside Downloads reports the whole folder at its full size; elsewhere nothing.
    const auto scoped = run(home.path(), std::vector<fs::path>{home / "Downloads" / "sub" / "b"});
    ASSERT_EQ(scoped.size(), 1u);
    EXPECT_EQ(scoped[0].size_bytes, 3500u);
    EXPECT_EQ(run(home.path(), std::vector<fs::path>{home.path()}).size(), 1u);
    EXPECT_TRUE(run(home.path(), std::vector<fs::path>{home / "Downloadsx"}).empty());
    EXPECT_TRUE(run(home.path(), std::vector<fs::path>{home / "Projects"}).empty());
}

TEST(DownloadsScan, MeasuresThroughALinkNamedDownloads) {
    testing::TempHome home;
    testing::TempDir elsewhere;
    testing::write_file(elsewhere / "real" / "big.iso", 4096);
    fs::create_directory_symlink(elsewhere / "real", home / "Downloads");
    const auto items = run(home.path());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].path, (home / "Downloads").string());
    EXPECT_EQ(items[0].size_bytes, 4096u);
    EXPECT_TRUE(items[0].last_modified);

    // A dangling link is no folder.
    fs::remove_all(elsewhere / "real");
    EXPECT_TRUE(run(home.path()).empty());
}

// What a deletion of the item takes as measured: exactly what the last recorded scan saw, when
// the item is the one it made, in this process or, from the record read at start, in an earlier
// one; for any other item, a time the clock has not reached, or a clock set or a new boot since
// the measure, nothing. The measure's time is one the file system's clock had passed when its
// walk began.
TEST(DownloadsScan, TellsWhenTheItemItMadeWasMeasured) {
    testing::TempHome home;
    testing::write_file(home / "Downloads" / "a.zip", 3000);
    const std::int64_t before = platform::file_clock_unix_ns();
    const auto items = run(home.path());
    const std::int64_t after = platform::file_clock_unix_ns();
    ASSERT_EQ(items.size(), 1u);
    const models::ScanItem scanned = items.front();
    ASSERT_TRUE(scanned.last_modified);
    const auto exact = measured_at(scanned);
    ASSERT_TRUE(exact);
    EXPECT_GE(*exact, before);
    EXPECT_LT(*exact, after) << "the file system's clock had passed it by the walk";

    struct Case {
        const char* name;
        std::function<void(models::ScanItem&)> change;
    };
    const std::vector<Case> cases = {
        {"another size", [](models::ScanItem& item) { item.size_bytes += 1; }},
        {"another time", [](models::ScanItem& item) { item.last_modified = 1'600'000'000; }},
        {"no time", [](models::ScanItem& item) { item.last_modified.reset(); }},
        {"another path", [](models::ScanItem& item) { item.path += "2"; }},
    };
    for (const Case& c : cases) {
        models::ScanItem item = scanned;
        c.change(item);
        EXPECT_EQ(measured_at(item), std::nullopt) << c.name;
    }

    // The wall clock set since the measure, either way, or the machine started again: not known.
    // A difference the two clocks' readings themselves make is no step.
    struct Step {
        const char* name;
        std::int64_t step_ns;
        std::optional<std::string> boot_id;
        bool known;
    };
    const std::vector<Step> steps = {
        {"within the readings' own uncertainty", places::kClockStepToleranceNs / 2, std::nullopt,
         true},
        {"set forward", 2 * places::kClockStepToleranceNs, std::nullopt, false},
        {"set back", -2 * places::kClockStepToleranceNs, std::nullopt, false},
        {"an hour back", -3'600'000'000'000, std::nullopt, false},
        {"a new boot", 0, "another boot", false},
    };
    for (const Step& step : steps) {
        const platform::ScopedClockStep clock(step.step_ns, step.boot_id);
        EXPECT_EQ(measured_at(scanned), step.known ? exact : std::nullopt) << step.name;
        EXPECT_EQ(measured_before_the_clock_was_set(scanned), !step.known) << step.name;
    }

    // As read at start: the recorded time, unless it is still to come.
    auto record = places::record_for(home.path(), home / ".local/share/Trash");
    ASSERT_TRUE(record.downloads);
    places::replace(record);
    EXPECT_EQ(measured_at(scanned), exact);
    record.downloads->measured_at = platform::file_clock_unix_ns() + 3'600'000'000'000;
    places::replace(record);
    EXPECT_EQ(measured_at(scanned), std::nullopt) << "a time still to come";
    places::replace(std::nullopt);
    EXPECT_EQ(measured_at(scanned), std::nullopt) << "no record";
}

}  // namespace
}  // namespace brindle::scanner::downloads
