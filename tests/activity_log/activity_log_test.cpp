#include "activity_log/activity_log.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "json/strict.hpp"
#include "platform/clock.hpp"
#include "support/child.hpp"
#include "support/temp_home.hpp"

namespace brindle::activity_log {
namespace {

namespace fs = std::filesystem;

std::string line(std::int64_t timestamp) {
    return R"({"timestamp":)" + std::to_string(timestamp) + R"(,"event":"scan_started"})";
}

// `count` lines of timestamps 0 to count-1, each ending in "\n".
std::string lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line(i) + "\n";
    return text;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

// The keys of the log's last line, in the order written.
std::vector<std::string> last_line_keys(const fs::path& log_file) {
    const auto all = split_lines(testing::read_text(log_file));
    if (all.empty()) return {};
    auto value = json::parse(all.back());
    std::vector<std::string> keys;
    if (!value || !value->is_object()) return keys;
    for (auto it = value->begin(); it != value->end(); ++it) keys.push_back(it.key());
    return keys;
}

std::vector<std::int64_t> timestamps(const std::vector<ActivityEntry>& entries) {
    std::vector<std::int64_t> out;
    for (const auto& entry : entries) out.push_back(entry.timestamp);
    return out;
}

TEST(ActivityEntryJson, KeysInTableOrderAbsentOnesLeftOut) {
    ActivityEntry entry;
    entry.timestamp = -5;
    entry.event = "scan_completed";
    entry.trigger = "category";
    entry.scan_type = "target";
    entry.target_paths = std::vector<std::string>{"/a", "/b"};
    entry.duration_ms = 7;
    entry.reason = "r";
    entry.detail = "DevCache";
    entry.total_bytes = 18446744073709551615u;
    entry.total_items = 2;
    entry.idle_seconds = 3;
    entry.cpu_usage_pct = 0.1f;
    const std::string full =
        R"({"timestamp":-5,"event":"scan_completed","trigger":"category","scanType":"target",)"
        R"("targetPaths":["/a","/b"],"durationMs":7,"reason":"r","detail":"DevCache",)"
        R"("totalBytes":18446744073709551615,"totalItems":2,"idleSeconds":3,"cpuUsagePct":0.1})";
    EXPECT_EQ(entry_json(entry), full);
    EXPECT_EQ(json::read_text<ActivityEntry>(full), entry);

    ActivityEntry bare;
    bare.timestamp = 9;
    bare.event = "x";
    EXPECT_EQ(entry_json(bare), R"({"timestamp":9,"event":"x"})");
    bare.cpu_usage_pct = 50.0f;
    EXPECT_EQ(entry_json(bare), R"({"timestamp":9,"event":"x","cpuUsagePct":50.0})");
    EXPECT_EQ(entries_json(std::vector{bare, entry}), "[" + entry_json(bare) + "," + full + "]");
    EXPECT_EQ(entries_json(std::vector<ActivityEntry>{}), "[]");
}

TEST(Builders, EachFillsExactlyItsOwnFields) {
    testing::TempHome home;
    const fs::path log_file = home / ".brindle/activity.jsonl";
    using Keys = std::vector<std::string>;
    const std::int64_t before = platform::now_unix_seconds();

    log_scan_started("open", "drain");
    EXPECT_EQ(last_line_keys(log_file), (Keys{"timestamp", "event", "trigger", "scanType"}));
    log_scan_started("category", "target", "DevCache", std::vector<std::string>{"/p"});
    EXPECT_EQ(last_line_keys(log_file),
              (Keys{"timestamp", "event", "trigger", "scanType", "targetPaths", "detail"}));
    log_scan_cancelled("category", "cancelled by user or state");
    EXPECT_EQ(last_line_keys(log_file),
              (Keys{"timestamp", "event", "trigger", "reason", "cpuUsagePct"}));
    log_scan_completed("auto", "drain", 10, 2, 30);
    EXPECT_EQ(last_line_keys(log_file), (Keys{"timestamp", "event", "trigger", "scanType",
                                              "durationMs", "totalBytes", "totalItems"}));
    log_auto_scan_skipped("user_active", 12);
    EXPECT_EQ(last_line_keys(log_file),
              (Keys{"timestamp", "event", "trigger", "reason", "idleSeconds", "cpuUsagePct"}));
    log_auto_scan_skipped("user_active");
    EXPECT_EQ(last_line_keys(log_file),
              (Keys{"timestamp", "event", "trigger", "reason", "cpuUsagePct"}));
    log_follow_up_failed("move_to_trash", "write delete log: No space left on device");
    EXPECT_EQ(last_line_keys(log_file), (Keys{"timestamp", "event", "trigger", "reason"}));

    auto logged = get_activity_logs(0);
    ASSERT_TRUE(logged) << logged.error();
    ASSERT_EQ(logged->size(), 7u);
    const ActivityEntry& follow_up = logged->front();
    EXPECT_EQ(follow_up.event, "follow_up_failed");
    EXPECT_EQ(follow_up.trigger, "move_to_trash");
    EXPECT_EQ(follow_up.reason, "write delete log: No space left on device");
    const ActivityEntry& skipped = (*logged)[2];
    EXPECT_EQ(skipped.event, "auto_scan_skipped");
    EXPECT_EQ(skipped.trigger, "auto");
    EXPECT_EQ(skipped.idle_seconds, 12u);
    const ActivityEntry& completed = (*logged)[3];
    EXPECT_EQ(completed.event, "scan_completed");
    EXPECT_EQ(completed.scan_type, "drain");
    EXPECT_EQ(completed.total_bytes, 10u);
    EXPECT_EQ(completed.total_items, 2u);
    EXPECT_EQ(completed.duration_ms, 30u);
    EXPECT_EQ(logged->back().event, "scan_started");
    for (const auto& entry : *logged) {
        EXPECT_GE(entry.timestamp, before);
        EXPECT_LE(entry.timestamp, platform::now_unix_seconds());
    }
}

TEST(Builders, SwallowEveryError) {
    testing::TempHome home;
    testing::make_dir(home / ".brindle/activity.jsonl");
    log_scan_started("open", "drain");  // must neither throw nor create anything
    EXPECT_TRUE(fs::is_directory(home / ".brindle/activity.jsonl"));
    EXPECT_EQ(append_activity(ActivityEntry{}).error(), "open activity log: Is a directory");
}

TEST(PruneLogFile, KeepsTheLast2000NonBlankLinesOnlyPastTheLimit) {
    struct Case {
        const char* what;
        std::string text;
        std::optional<std::string> pruned;  // none: the file stays as it was
    };
    const std::string blanks = "\n  \t\n\r\n\xC2\xA0\n";
    const std::vector<Case> cases = {
        {"2000 lines and blank ones", blanks + lines(1000) + blanks + lines(1000) + blanks,
         std::nullopt},
        {"2000 lines, the last without a line feed", lines(1999) + line(1999), std::nullopt},
        {"2001 lines with blank ones", lines(2) + blanks + "not json\n" + lines(1998) + blanks,
         [] {
             std::string kept = line(1) + "\n" + "not json\n" + lines(1998);
             return kept;
         }()},
        {"2001 lines, the last without a line feed", lines(2000) + "garbage",
         lines(2000).substr(line(0).size() + 1) + "garbage\n"},
        {"CRLF lines",
         [] {
             std::string text;
             for (int i = 0; i < 2001; ++i) text += line(i) + "\r\n";
             return text;
         }(),
         lines(2001).substr(line(0).size() + 1)},
    };
    testing::TempDir dir;
    const fs::path log_file = dir / "activity.jsonl";
    for (const Case& c : cases) {
        testing::write_text(log_file, c.text);
        ASSERT_TRUE(prune_log_file(log_file)) << c.what;
        EXPECT_EQ(testing::read_text(log_file), c.pruned.value_or(c.text)) << c.what;
    }
    EXPECT_TRUE(prune_log_file(dir / "missing"));
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(AppendActivity, ThePruneFollowsEveryAppend) {
    testing::TempHome home;
    const fs::path log_file = home / ".brindle/activity.jsonl";
    testing::write_text(log_file, lines(2000));
    ActivityEntry entry;
    entry.timestamp = 5000;
    entry.event = "scan_completed";
    ASSERT_TRUE(append_activity(entry));
    const std::string text = testing::read_text(log_file);
    EXPECT_EQ(text, lines(2000).substr(line(0).size() + 1) + entry_json(entry) + "\n");
}

TEST(AppendActivity, AFailedWriteLeavesNoPartOfTheLine) {
    testing::TempHome home;
    const fs::path log_file = home / ".brindle/activity.jsonl";
    testing::write_text(log_file, lines(3));
    const std::uint64_t room = fs::file_size(log_file) + 10;
    const int status = testing::run_with_file_size_limit(room, [] {
        ActivityEntry entry;
        entry.event = "a line longer than ten bytes";
        auto appended = append_activity(entry);
        return !appended && appended.error() == "write activity log: File too large" ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testing::read_text(log_file), lines(3));
}

TEST(GetActivityLogs, SkipsUnreadableLinesAndGivesTheNewestFirst) {
    testing::TempHome home;
    const fs::path log_file = home / ".brindle/activity.jsonl";
    testing::write_text(log_file,
                        line(1) + "\r\n" +  // CRLF
                            "garbage\n" +   // not JSON
                            R"({"timestamp":2,"event":"a","event":"b"})"
                            "\n" +  // repeated key
                            R"({"timestamp":2.5,"event":"a"})"
                            "\n" +  // fraction
                            R"({"event":"a"})"
                            "\n" +  // no timestamp
                            R"({"timestamp":3})"
                            "\n" +  // no event
                            R"({"timestamp":4,"event":"a","totalItems":-1})"
                            "\n" +       // wrong type
                            "\n   \n" +  // blank
                            R"({"other":[1],"trigger":null,"event":"e","timestamp":5,)"
                            R"("cpuUsagePct":12})"
                            "\n" +
                            line(6));  // no final line feed
    auto logged = get_activity_logs();
    ASSERT_TRUE(logged) << logged.error();
    EXPECT_EQ(timestamps(*logged), (std::vector<std::int64_t>{6, 5, 1}));
    EXPECT_EQ((*logged)[1].trigger, std::nullopt);
    EXPECT_EQ((*logged)[1].event, "e");
    EXPECT_EQ((*logged)[1].cpu_usage_pct, 12.0f);
}

TEST(GetActivityLogs, LimitsToThe500NewestUnlessTold) {
    testing::TempHome home;
    testing::write_text(home / ".brindle/activity.jsonl", lines(600));
    auto logged = get_activity_logs();
    ASSERT_TRUE(logged) << logged.error();
    ASSERT_EQ(logged->size(), 500u);
    EXPECT_EQ(logged->front().timestamp, 599);
    EXPECT_EQ(logged->back().timestamp, 100);
    EXPECT_EQ(timestamps(*get_activity_logs(3)), (std::vector<std::int64_t>{599, 598, 597}));
    auto all = get_activity_logs(0);
    ASSERT_EQ(all->size(), 600u);
    EXPECT_EQ(all->back().timestamp, 0);
}

TEST(GetActivityLogs, FailsOnlyOnAFileThatCannotBeRead) {
    testing::TempHome home;
    auto none = get_activity_logs();
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    testing::write_text(home / ".brindle/activity.jsonl", line(1) + "\n\xFF\n");
    EXPECT_EQ(get_activity_logs().error(), "read activity log: invalid UTF-8");
    fs::remove(home / ".brindle/activity.jsonl");
    testing::make_dir(home / ".brindle/activity.jsonl");
    EXPECT_EQ(get_activity_logs().error(), "read activity log: Is a directory");
}

TEST(ClearActivityLogs, EmptiesTheLogAndCreatesNothing) {
    testing::TempHome home;
    ASSERT_TRUE(clear_activity_logs_cmd());
    EXPECT_FALSE(fs::exists(home / ".brindle"));
    testing::write_text(home / ".brindle/activity.jsonl", lines(3));
    ASSERT_TRUE(clear_activity_logs_cmd());
    EXPECT_EQ(testing::read_text(home / ".brindle/activity.jsonl"), "");
    EXPECT_TRUE(get_activity_logs()->empty());
}

TEST(ActivityLog, ConcurrentAppendsPrunesAndAClearKeepEveryLineWhole) {
    testing::TempHome home;
    const fs::path log_file = home / ".brindle/activity.jsonl";
    testing::write_text(log_file, lines(1990));
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 20; ++i) {
                if (t == 0 && i == 10) {
                    ASSERT_TRUE(clear_activity_logs_cmd());
                }
                ActivityEntry entry;
                entry.timestamp = t * 100 + i;
                entry.event = "scan_started";
                entry.target_paths = std::vector<std::string>(t + 1, "/some/path");
                ASSERT_TRUE(append_activity(entry));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    const auto all = split_lines(testing::read_text(log_file));
    EXPECT_LE(all.size(), kMaxLines);
    EXPECT_GT(all.size(), 0u);
    for (const std::string& text : all) EXPECT_TRUE(json::read_text<ActivityEntry>(text)) << text;
    EXPECT_EQ(get_activity_logs(0)->size(), all.size());
}

}  // namespace
}  // namespace brindle::activity_log
