#include "commands/deletion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "activity_log/activity_log.hpp"
#include "auto_scan/coordinator.hpp"
#include "auto_scan/drain.hpp"
#include "cleaner/path_checks.hpp"
#include "commands/deletion_scope.hpp"
#include "config/config.hpp"
#include "dev_stores/detection.hpp"
#include "disk/icon.hpp"
#include "models/events.hpp"
#include "models/json.hpp"
#include "places/places.hpp"
#include "places/record.hpp"
#include "platform/clock.hpp"
#include "platform/home.hpp"
#include "platform/trash.hpp"
#include "scan_cache/scan_cache.hpp"
#include "scan_cache/state.hpp"
#include "scan_cache/store.hpp"
#include "scanner/downloads.hpp"
#include "scanner/large_files_texts.hpp"
#include "scanner/summary.hpp"
#include "scanner/trash.hpp"
#include "support/child.hpp"
#include "support/command_call.hpp"
#include "support/disks.hpp"
#include "support/fake_desktop.hpp"
#include "support/fake_shell.hpp"
#include "support/identities.hpp"
#include "support/temp_home.hpp"
#include "support/threads.hpp"
#include "watch/watch.hpp"

namespace brindle::commands {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

models::ScanItem item_at(const std::string& id, const fs::path& path,
                         models::Category category = models::Category::Downloads) {
    models::ScanItem item;
    item.id = id;
    item.category = category;
    item.name = path.filename().string();
    item.path = path.string();
    item.size_bytes = 1;
    item.is_deletable = true;
    return item;
}

// Every regular file below `folder` (links not followed), by its path there, with its size.
std::map<std::string, std::uintmax_t> files_in(const fs::path& folder) {
    std::map<std::string, std::uintmax_t> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file() && !it->is_symlink())
            files[fs::relative(it->path(), folder).string()] = it->file_size();
    return files;
}

// A place a scan opens by name with a link the user made there, and one way of deleting through
// it: the link, the category its scan belongs to, what its folder holds (`fill`), the scan that
// records where it leads, the deletion as the page asks for it, what that gives when the place
// leads to the folder its scan reached, and the refusal of one that leads elsewhere
// (`kPlaceElsewhereText`), nowhere (`kPlaceNowhereText`) or round in a loop (`kPlaceLoopText`).
struct LinkedPlace {
    const char* name;
    fs::path link;
    models::Category category;
    std::function<void(const fs::path& folder)> fill;
    std::function<void()> scan;
    std::function<platform::CommandResult()> remove;
    std::function<void(const Json& reply, const fs::path& folder)> went;
    std::function<std::string(std::string_view lead)> refusal;
};

// A home of the test's own with its Trash in the freedesktop place, the shared objects as
// start-up makes them, and the status item, so that a refresh sends `disk-updated`.
class Deletion : public ::testing::Test {
  protected:
    Deletion() {
        auto created = app_.desktop->create_status_item(
            {.id = "brindle-tray", .icon = disk::status_icon(models::DiskPressure::Ok)});
        EXPECT_TRUE(created.has_value());
    }

    platform::CommandResult call(const std::string& name, const Json& args) {
        return testing::call_command(app_.handle, name, args.dump());
    }
    Json ok(const std::string& name, const Json& args) {
        auto reply = call(name, args);
        EXPECT_TRUE(reply) << name << ": " << reply.error();
        return reply ? Json::parse(*reply) : Json();
    }

    // The delete log's lines, parsed, keys kept in the file's order.
    std::vector<nlohmann::ordered_json> log_lines() const {
        std::vector<nlohmann::ordered_json> lines;
        const std::string text = testing::read_text(home_ / ".kelvane/delete_log.jsonl");
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(nlohmann::ordered_json::parse(text.substr(start, end - start)));
        EXPECT_EQ(start, text.size()) << "every line ends in a line feed";
        return lines;
    }
    std::size_t disk_updates() const { return app_.desktop->events.named("disk-updated").size(); }

    // Stores `items` as the results, in memory and in the results file.
    void hold(std::vector<models::ScanItem> items) {
        const auto summary = scanner::summarize_items(items);
        ASSERT_TRUE(scan_cache::persist_scan(*state_, std::move(items), summary));
    }
    std::vector<std::string> held_paths() {
        std::vector<std::string> paths;
        for (const auto& item : *state_->items.lock()) paths.push_back(item.path);
        return paths;
    }
    std::optional<scan_cache::ScanCacheStore> stored() const {
        return scan_cache::parse_store(
            testing::read_text(home_ / ".brindle" / scan_cache::kStoreFileName));
    }

    // What a new start of the program finds: the results and the record of the places read back
    // from the data folder, nothing kept from before.
    void restart() {
        state_->items.lock()->clear();
        *state_->summary.lock() = std::nullopt;
        *state_->scanned_at.lock() = std::nullopt;
        ASSERT_TRUE(scan_cache::hydrate_state(*state_).value_or(false));
    }
    fs::path place_record() const { return home_ / ".brindle" / places::kRecordFileName; }
    // A new start as the program makes it (`auto_scan::load_results_at_start`).
    void start_again() {
        state_->items.lock()->clear();
        *state_->summary.lock() = std::nullopt;
        *state_->scanned_at.lock() = std::nullopt;
        places::replace(std::nullopt);
        ASSERT_TRUE(auto_scan::load_results_at_start(*state_));
    }
    // The Downloads item held now, measured as it was.
    std::uint64_t downloads_shown() {
        const auto items = state_->items.lock();
        const auto item = std::ranges::find(*items, "downloads-folder", &models::ScanItem::id);
        return item == items->end() ? 0 : item->size_bytes;
    }

    // What the watch queues of `path` changing now, taken out of the queue again.
    change_queue::DrainBatch watch_sees(const fs::path& path) {
        watch::flush_paths(*coordinator_, {path});
        return coordinator_->queue.take();
    }

    // The ways of deleting through a place a scan reaches through a link: a store's folder
    // (`~/.npm`), the Downloads folder, a move to the Trash and Empty Trash.
    std::vector<LinkedPlace> linked_places();

    // Deletes through `place` and expects it refused with the refusal of `lead`: nothing done,
    // its link kept, and a scan of its category queued.
    void expect_refused(const LinkedPlace& place, std::string_view lead) {
        const auto reply = place.remove();
        const std::string refusal = place.refusal(lead);
        if (!reply) {
            EXPECT_EQ(reply.error(), refusal);
        } else {
            const Json got = Json::parse(*reply);
            EXPECT_EQ(got["succeeded"], Json::array());
            ASSERT_EQ(got["failed"].size(), 1u) << got.dump();
            EXPECT_EQ(got["failed"][0][1], refusal);
            EXPECT_EQ(got["bytesFreed"], 0);
        }
        EXPECT_TRUE(fs::is_symlink(place.link));
        EXPECT_EQ(coordinator_->queue.take().categories, std::set{place.category});
    }

    testing::TempHome home_;
    testing::ScopedEnv no_xdg_{"XDG_DATA_HOME", std::nullopt};
    fs::path trash_files_ = home_ / ".local/share/Trash/files";
    fs::path downloads_ = home_ / "Downloads";
    std::shared_ptr<scan_cache::AppScanState> state_ = std::make_shared<scan_cache::AppScanState>();
    std::shared_ptr<auto_scan::AutoScanCoordinator> coordinator_ =
        std::make_shared<auto_scan::AutoScanCoordinator>();
    testing::FakeApp app_{std::make_shared<testing::InlineRuntime>(), {state_, coordinator_}};
};

std::vector<LinkedPlace> Deletion::linked_places() {
    const fs::path npm = home_ / ".npm";
    const fs::path trash = home_ / ".local/share/Trash";
    const fs::path old = home_ / "Documents/old.zip";
    const auto naming = [](const fs::path& place) {
        return [place](std::string_view lead) { return std::string(lead) + place.string(); };
    };
    // The Trash's own texts for the same three.
    const auto trash_text = [](std::string_view lead) {
        return std::string(lead == cleaner::kPlaceElsewhereText ? platform::kTrashElsewhereText
                           : lead == cleaner::kPlaceNowhereText ? platform::kTrashNowhereText
                                                                : platform::kTrashLoopText);
    };
    return {
        {"a store's folder", npm, models::Category::DevStores,
         [](const fs::path& folder) { testing::write_file(folder / "_cacache/index", 2000); },
         [this] { hold(dev_stores::scan_roots(home_.path(), {}, std::nullopt).value()); },
         [this, npm] {
             return call("delete_permanently", {{"paths", {npm}}, {"dryRun", false}});
         },
         [npm](const Json& reply, const fs::path& folder) {
             EXPECT_EQ(reply["succeeded"], Json({npm}));
             EXPECT_EQ(reply["bytesFreed"], 2000);
             EXPECT_TRUE(fs::is_directory(folder) && fs::is_empty(folder));
         },
         naming(npm)},
        {"the Downloads folder", downloads_, models::Category::Downloads,
         [](const fs::path& folder) { testing::write_file(folder / "a.iso", 600); },
         [this] { hold(scanner::downloads::scan_downloads(home_.path(), std::nullopt).value()); },
         [this] {
             return call("delete_permanently", {{"paths", {downloads_}}, {"dryRun", false}});
         },
         [this](const Json& reply, const fs::path& folder) {
             EXPECT_EQ(reply["succeeded"], Json({downloads_}));
             EXPECT_EQ(reply["bytesFreed"], 600);
             EXPECT_TRUE(fs::is_directory(folder) && fs::is_empty(folder));
         },
         naming(downloads_)},
        {"a move to the Trash", trash, models::Category::Trash,
         [](const fs::path& folder) {
             testing::make_dir(folder / "files");
             testing::make_dir(folder / "info");
         },
         [this, old] {
             testing::write_file(old, 300);
             (void)scanner::trash::scan_trash(home_.path(), std::nullopt);
             hold({item_at("old", old)});
         },
         [this, old] {
             return call("move_to_trash", {{"paths", {old}}, {"dryRun", false}});
         },
         [old](const Json& reply, const fs::path& folder) {
             EXPECT_EQ(reply["succeeded"], Json({old}));
             EXPECT_EQ(fs::file_size(folder / "files/old.zip"), 300u);
         },
         [trash_text](std::string_view lead) { return "Refused: " + trash_text(lead); }},
        {"Empty Trash", trash, models::Category::Trash,
         [](const fs::path& folder) {
             testing::write_file(folder / "files/junk", 50);
             testing::write_text(folder / "info/junk.trashinfo", "[Trash Info]\n");
         },
         [this] { hold(scanner::trash::scan_trash(home_.path(), std::nullopt).value()); },
         [this] {
             return call("empty_trash", {{"dryRun", false}});
         },
         [this](const Json& reply, const fs::path& folder) {
             EXPECT_EQ(reply["succeeded"], Json({trash_files_ / "junk"}));
             EXPECT_EQ(reply["bytesFreed"], 50);
             EXPECT_TRUE(fs::is_empty(folder / "files"));
         },
         [trash_text](std::string_view lead) { return "read Trash: " + trash_text(lead); }},
    };
}

TEST_F(Deletion, ADryRunMovesSuppressesAndPrunesNothingButLogsAndRefreshes) {
    const fs::path a = downloads_ / "a.zip";
    const fs::path b = downloads_ / "b";
    testing::write_file(a, 3);
    testing::write_file(b / "f", 4);
    hold({item_at("1", a), item_at("2", b)});
    bool suppressed_meanwhile = false;
    app_.desktop->watch_events([&](std::string_view name) {
        if (name == "delete_progress")
            suppressed_meanwhile |= coordinator_->is_delete_suppressed(a);
    });

    for (const auto& [command, mode] : {std::pair{"move_to_trash", "trash_dry_run"},
                                        std::pair{"delete_permanently", "permanent_dry_run"}}) {
        SCOPED_TRACE(command);
        const Json reply = ok(command, {{"paths", {a, b}}, {"dryRun", true}});
        EXPECT_EQ(reply, Json::parse(R"({"succeeded":[")" + a.string() + R"(",")" + b.string() +
                                     R"("],"failed":[],"bytesFreed":7})"));
        const auto line = log_lines().back();
        std::vector<std::string> keys;
        for (const auto& [key, value] : line.items()) keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"bytes_freed", "mode", "paths", "timestamp"}));
        EXPECT_EQ(line["mode"], mode);
        EXPECT_EQ(line["paths"], Json({a, b}));
        EXPECT_EQ(line["bytes_freed"], 7);
    }
    EXPECT_TRUE(fs::exists(a) && fs::exists(b / "f"));
    EXPECT_FALSE(fs::exists(trash_files_));
    EXPECT_FALSE(suppressed_meanwhile);
    EXPECT_EQ(held_paths().size(), 2u);
    EXPECT_EQ(app_.desktop->events.named("delete_progress").size(), 6u);
    EXPECT_EQ(disk_updates(), 2u);
}

// What both commands do with each kind of path, against the results held and the files on disk.
TEST_F(Deletion, EachKindOfPathAndWhatThePruneKeeps) {
    struct Case {
        const char* command;
        // Where a moved entry shows up; none for a permanent removal.
        bool to_trash;
    };
    for (const Case& c : {Case{"move_to_trash", true}, Case{"delete_permanently", false}}) {
        SCOPED_TRACE(c.command);
        const fs::path file = downloads_ / "setup.dmg";
        const fs::path folder = home_ / "code/app/node_modules";
        const fs::path inner = folder / "left-pad";
        const fs::path missing = downloads_ / "gone";
        const fs::path target = home_ / "code/shared";
        const fs::path link = home_ / "code/linked";
        testing::write_file(file, 100);
        testing::write_file(inner / "index.js", 20);
        testing::write_file(target / "keep.txt", 5);
        fs::create_directory_symlink(target, link);
        const fs::path kept = home_ / "Documents/kept.pdf";
        testing::write_file(kept, 1);
        hold({item_at("file", file), item_at("folder", folder, models::Category::DevCache),
              item_at("inner", inner, models::Category::DevCache), item_at("missing", missing),
              item_at("link", link), item_at("kept", kept)});

        const Json reply =
            ok(c.command, {{"paths", {file, folder, missing, link}}, {"dryRun", false}});
        EXPECT_EQ(reply["succeeded"], Json({file, folder, link}));
        ASSERT_EQ(reply["failed"].size(), 1u) << reply.dump();
        EXPECT_EQ(reply["failed"][0][0], missing.string());
        EXPECT_TRUE(reply["failed"][0][1].get<std::string>().ends_with(" (os error 2)"))
            << reply.dump();
        // A link counts as itself: its own length, the length of the text it holds.
        EXPECT_EQ(reply["bytesFreed"], 100 + 20 + target.string().size());

        EXPECT_FALSE(fs::exists(file) || fs::exists(folder) || fs::is_symlink(link));
        EXPECT_TRUE(fs::exists(target / "keep.txt")) << "a link goes, never its target";
        EXPECT_EQ(fs::exists(trash_files_ / "node_modules" / "left-pad" / "index.js"), c.to_trash);
        EXPECT_EQ(fs::is_symlink(trash_files_ / "linked"), c.to_trash);

        // What went goes, with what lay under it, and so does the path found missing; a move
        // brings the Trash item.
        std::vector<std::string> left{kept.string()};
        if (c.to_trash) left.push_back((home_ / ".local/share/Trash").string());
        EXPECT_EQ(held_paths(), left);
        const auto file_now = stored();
        ASSERT_TRUE(file_now);
        std::vector<std::string> stored_paths;
        for (const auto& item : file_now->items) stored_paths.push_back(item.path);
        EXPECT_EQ(stored_paths, left);
        EXPECT_EQ(file_now->summary.total_items, left.size());

        const auto line = log_lines().back();
        EXPECT_EQ(line["mode"], c.to_trash ? "trash" : "permanent");
        EXPECT_EQ(line["paths"], reply["succeeded"]);
        EXPECT_EQ(line["bytes_freed"], reply["bytesFreed"]);
        fs::remove_all(home_ / ".local");
        fs::remove_all(home_ / "code");
    }
    EXPECT_EQ(disk_updates(), 2u);
}

TEST_F(Deletion, NoPathsOrOnlyFailuresPruneNothingButStillLogAndRefresh) {
    // Results in memory only: a prune would write the results file.
    state_->items.lock()->push_back(item_at("x", downloads_ / "x"));
    // A change the watch let through just before the suppression began.
    app_.desktop->watch_events([&](std::string_view name) {
        if (name == "delete_progress")
            coordinator_->queue.enqueue_path(downloads_ / "missing" / "late-change");
    });

    const Json none = ok("move_to_trash", {{"paths", Json::array()}, {"dryRun", false}});
    EXPECT_EQ(none, Json::parse(R"({"succeeded":[],"failed":[],"bytesFreed":0})"));

    // Paths the guard refuses fail like any other, untouched.
    const std::vector<std::string> refused{"/", home_.path().string(), "Downloads/x",
                                           (downloads_ / ".." / "Downloads").string(),
                                           (home_ / ".local/share/Trash").string()};
    testing::make_dir(home_ / ".local/share/Trash");
    const Json failing = ok("delete_permanently",
                            {{"paths", {(downloads_ / "missing").string()}}, {"dryRun", false}});
    EXPECT_EQ(failing["failed"].size(), 1u);
    const Json guarded = ok("delete_permanently", {{"paths", refused}, {"dryRun", false}});
    EXPECT_TRUE(guarded["succeeded"].empty());
    ASSERT_EQ(guarded["failed"].size(), refused.size());
    for (const auto& pair : guarded["failed"])
        EXPECT_TRUE(pair[1].get<std::string>().starts_with("Refused: ")) << pair.dump();
    EXPECT_TRUE(fs::exists(home_ / ".local/share/Trash"));

    EXPECT_FALSE(fs::exists(home_ / ".brindle")) << "nothing was pruned";
    EXPECT_TRUE(coordinator_->queue.take().paths.empty())
        << "changes under a failed path are dropped all the same";
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& line : lines) EXPECT_EQ(line["paths"], Json::array());
    EXPECT_EQ(disk_updates(), 3u);
}

// A deletion that went is replied done whatever fails after it (a full disk is when it is needed
// most): the reply lists what went, the results in memory lose it, the status item is refreshed,
// and each failed step is told once on standard error and, where the activity log can take it,
// there too; the delete log line and the results file are still written where they can be.
TEST_F(Deletion, ADoneDeletionIsRepliedDoneWhateverItsFollowUpFails) {
    const fs::path data = home_ / ".brindle";
    const fs::path log_dir = home_ / ".kelvane";
    // What stands where the follow-up writes.
    enum class Spoil { File, Folder, FullDisk };
    struct Case {
        const char* what;
        fs::path at;
        Spoil spoil;
        std::string error;
        bool log_written;
        bool results_written;
        bool activity_written;
    };
    const fs::path results = data / std::string(scan_cache::kStoreFileName);
    const std::vector<Case> cases = {
        {"the data folder a file", data, Spoil::File, "create cache dir: Not a directory", true,
         false, false},
        {"the results file a folder", results, Spoil::Folder, "write scan cache: Is a directory",
         true, false, true},
        {"the results file's disk full", data, Spoil::FullDisk,
         "write scan cache: No space left on device", true, false, false},
        {"the delete log's folder a file", log_dir, Spoil::File, "create log dir: Not a directory",
         false, true, true},
        {"the delete log a folder", log_dir / "delete_log.jsonl", Spoil::Folder,
         "open delete log: Is a directory", false, true, true},
        {"the delete log's disk full", log_dir, Spoil::FullDisk,
         "write delete log: No space left on device", false, true, true},
    };
    // False when the disk cannot be filled here.
    const auto spoil = [](const Case& c) {
        switch (c.spoil) {
            case Spoil::File:
                testing::write_text(c.at, "in the way");
                return true;
            case Spoil::Folder:
                testing::make_dir(c.at / "x");
                return true;
            case Spoil::FullDisk:
                break;
        }
        return testing::mount_full_file_system(c.at);
    };
    const fs::path trash = home_ / ".local/share/Trash";
    // Runs the three deletions with the follow-up spoiled; says what did not hold.
    const auto check = [&](const Case& c) -> std::optional<std::string> {
        if (!spoil(c)) return std::nullopt;
        std::string report;
        const auto fail = [&](const std::string& command, const std::string& what) {
            report += std::string(c.what) + ", " + command + ": " + what + "\n";
        };
        struct Run {
            const char* command;
            const char* mode;
        };
        for (const Run run : {Run{"move_to_trash", "trash"}, Run{"delete_permanently", "permanent"},
                              Run{"empty_trash", "empty_trash"}}) {
            const std::string command = run.command;
            const bool emptying = command == "empty_trash";
            const fs::path victim = emptying ? trash_files_ / "old" : downloads_ / "v.iso";
            testing::write_file(emptying ? victim / "f" : victim, 9);
            std::vector<models::ScanItem> items = {
                item_at("trash-folder", trash, models::Category::Trash),
                item_at("kept", downloads_ / "kept")};
            if (!emptying) items.push_back(item_at("v", victim));
            const auto summary = scanner::summarize_items(items);
            *state_->items.lock() = items;
            *state_->summary.lock() = summary;
            *state_->scanned_at.lock() = 1;
            const std::size_t lines_before =
                c.log_written && fs::exists(log_dir / "delete_log.jsonl") ? log_lines().size() : 0;
            const std::size_t updates_before = disk_updates();

            ::testing::internal::CaptureStderr();
            const auto reply = emptying ? call(command, {{"dryRun", false}})
                                        : call(command, {{"paths", {victim}}, {"dryRun", false}});
            const std::string err = ::testing::internal::GetCapturedStderr();
            if (!reply) {
                fail(command, "replied " + reply.error());
                continue;
            }
            const Json result = Json::parse(*reply);
            if (std::ranges::find(result["succeeded"], Json(victim.string())) ==
                    result["succeeded"].end() ||
                !result["failed"].empty())
                fail(command, "replied " + result.dump());
            if (fs::exists(victim)) fail(command, "the path is still there");
            const std::string gone_id = emptying ? "trash-folder" : "v";
            for (const auto& item : *state_->items.lock())
                if (item.id == gone_id) fail(command, "the results still hold it");
            // Told once: each write after the first fails as the first did.
            const std::string told = command + " follow-up: " + c.error + "\n";
            const std::size_t at = err.find(told);
            if (at == std::string::npos || err.find(told, at + 1) != std::string::npos)
                fail(command, "standard error: " + err);
            if (disk_updates() != updates_before + 1) fail(command, "no refresh");
            if (coordinator_->is_delete_suppressed(victim)) fail(command, "still suppressed");
            if (c.activity_written) {
                const auto entries = activity_log::get_activity_logs(0);
                const auto times =
                    entries ? std::ranges::count_if(*entries,
                                                    [&](const auto& entry) {
                                                        return entry.event == "follow_up_failed" &&
                                                               entry.trigger == command &&
                                                               entry.reason == c.error;
                                                    })
                            : 0;
                if (times != 1)
                    fail(command, "in the activity log " + std::to_string(times) + " times");
            }
            if (c.log_written) {
                const auto lines = log_lines();
                if (lines.size() != lines_before + 1 || lines.back()["mode"] != run.mode ||
                    lines.back()["paths"] != result["succeeded"])
                    fail(command, "no delete log line");
            }
            if (c.results_written) {
                const auto file = stored();
                if (!file || std::ranges::any_of(
                                 file->items, [&](const auto& item) { return item.id == gone_id; }))
                    fail(command, "the results file still holds it");
            }
        }
        return report;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(data);
        fs::remove_all(log_dir);
        if (c.spoil == Spoil::FullDisk) {
            const auto report = testing::check_in_mount_namespace([&] { return check(c); });
            if (!report) {
                std::cout << "[  SKIPPED ] " << c.what << ": mounting is not allowed here\n";
                continue;
            }
            EXPECT_EQ(*report, "");
        } else {
            EXPECT_EQ(check(c).value_or("not spoiled"), "");
        }
    }
}

// Entries deleted from an item's detail view (a Downloads file, a store's entry, a file deep in a
// folder) leave the items above them holding less: each is measured again in the deletion's own
// follow-up, so the summary never counts the same bytes twice, and its category reaches the page
// as `scan_merged` before the reply. Items that held nothing that went keep their size.
TEST_F(Deletion, TheItemsThatHeldDeletedPathsAreMeasuredAgain) {
    const fs::path npm = home_ / ".npm";
    const fs::path cache = home_ / ".cache";
    const fs::path kept = home_ / "Documents/kept.pdf";
    const auto sized = [](models::ScanItem item, std::uint64_t size) {
        item.size_bytes = size;
        return item;
    };
    for (const char* command : {"move_to_trash", "delete_permanently"}) {
        SCOPED_TRACE(command);
        fs::remove_all(home_ / ".local");
        testing::write_file(downloads_ / "a.zip", 100);
        testing::write_file(downloads_ / "b.zip", 50);
        testing::write_file(npm / "_cacache/index", 30);
        testing::write_file(npm / "_npx/abc/pkg", 20);
        testing::write_file(cache / "pip/wheels/w.whl", 40);
        testing::write_file(cache / "other", 5);
        testing::write_file(kept, 7);
        hold({sized(item_at("downloads", downloads_), 150),
              sized(item_at("npm", npm, models::Category::DevStores), 50),
              sized(item_at("cache", cache, models::Category::Dotfiles), 45),
              sized(item_at("pip", cache / "pip", models::Category::SystemCache), 40),
              sized(item_at("kept", kept, models::Category::LargeFiles), 1)});
        const std::size_t merged_before = app_.desktop->events.named("scan_merged").size();

        const Json reply = ok(
            command, {{"paths", {downloads_ / "a.zip", npm / "_npx", cache / "pip/wheels/w.whl"}},
                      {"dryRun", false}});
        EXPECT_EQ(reply["succeeded"].size(), 3u) << reply.dump();
        std::map<std::string, std::uint64_t> sizes;
        for (const auto& item : *state_->items.lock()) sizes[item.id] = item.size_bytes;
        EXPECT_EQ(sizes["downloads"], 50u);
        EXPECT_EQ(sizes["npm"], 30u);
        EXPECT_EQ(sizes["cache"], 5u);
        EXPECT_EQ(sizes["pip"], 0u);
        EXPECT_EQ(sizes["kept"], 1u) << "held nothing that went";
        const auto summary = **state_->summary.lock();
        EXPECT_EQ(stored()->items, *state_->items.lock());

        std::vector<std::string> merged;
        const auto events = app_.desktop->events.named("scan_merged");
        for (std::size_t i = merged_before; i < events.size(); ++i) {
            const Json payload = Json::parse(events[i].payload);
            merged.push_back(payload["category"]);
            EXPECT_EQ(payload["summary"], Json::parse(models::to_json(summary)));
            for (const auto& item : payload["items"])
                EXPECT_EQ(item["sizeBytes"], sizes[item["id"].get<std::string>()]) << item.dump();
        }
        std::ranges::sort(merged);
        std::vector<std::string> changed = {"DevStores", "Dotfiles", "Downloads", "SystemCache"};
        if (std::string_view(command) == "move_to_trash") changed.push_back("Trash");
        EXPECT_EQ(merged, changed);
        EXPECT_EQ(app_.desktop->events.events().back().name, "disk-updated");
    }
}

TEST_F(Deletion, EmptyingTheTrash) {
    hold({item_at("trash-folder", home_ / ".local/share/Trash", models::Category::Trash),
          item_at("other", downloads_ / "other")});

    // No Trash folder, then an empty one: nothing removed, the item stays, one line each.
    for (int round = 0; round < 2; ++round) {
        if (round == 1) testing::make_dir(trash_files_);
        EXPECT_EQ(ok("empty_trash", {{"dryRun", false}}),
                  Json::parse(R"({"succeeded":[],"failed":[],"bytesFreed":0})"));
    }
    EXPECT_EQ(held_paths().size(), 2u);
    auto lines = log_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]["mode"], "empty_trash");
    EXPECT_EQ(lines[1]["paths"], Json::array());
    EXPECT_EQ(disk_updates(), 2u);

    testing::write_file(trash_files_ / "old" / "f", 6);
    testing::write_text(home_ / ".local/share/Trash/info/old.trashinfo", "[Trash Info]\n");
    coordinator_->queue.enqueue_path(trash_files_ / "old" / "f");

    // A dry run answers at once: no line, no refresh.
    const Json dry = ok("empty_trash", {{"dryRun", true}});
    EXPECT_EQ(dry["succeeded"], Json({(trash_files_ / "old").string()}));
    EXPECT_EQ(log_lines().size(), 2u);
    EXPECT_EQ(disk_updates(), 2u);
    EXPECT_TRUE(fs::exists(trash_files_ / "old" / "f"));

    const Json done = ok("empty_trash", {{"dryRun", false}});
    EXPECT_EQ(done, dry);
    EXPECT_FALSE(fs::exists(trash_files_ / "old"));
    EXPECT_EQ(held_paths(), std::vector<std::string>{(downloads_ / "other").string()});
    lines = log_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2]["paths"], dry["succeeded"]);
    EXPECT_EQ(lines[2]["bytes_freed"], 6);
    EXPECT_EQ(disk_updates(), 3u);
    EXPECT_FALSE(coordinator_->queue.take().paths.empty())
        << "the Trash's changes stay queued for a later drain";
}

// After a move the Trash item names what the Trash holds, as the Trash scan makes it: made when
// there was none, made again in its place when there was one; the page hears of it through the
// Trash category's `scan_merged`, before the reply. A move that moved nothing, and a removal for
// good, leave it as it was.
TEST_F(Deletion, AfterAMoveTheTrashItemIsWhatTheTrashHolds) {
    const fs::path a = downloads_ / "a.zip";
    const fs::path b = downloads_ / "b.zip";
    const fs::path c = downloads_ / "c.zip";
    testing::write_file(a, 300);
    testing::write_file(b, 200);
    testing::write_file(c, 50);
    hold({item_at("a", a), item_at("b", b), item_at("c", c)});
    auto trash_item = [&]() -> std::optional<models::ScanItem> {
        for (const auto& item : *state_->items.lock())
            if (item.id == "trash-folder") return item;
        return std::nullopt;
    };
    auto merged = [&] {
        std::vector<std::string> payloads;
        for (const auto& event : app_.desktop->events.named("scan_merged"))
            payloads.push_back(event.payload);
        return payloads;
    };
    auto scanned = [&] { return scanner::trash::scan_trash(home_.path(), std::nullopt).value(); };

    ok("move_to_trash", {{"paths", {a}}, {"dryRun", false}});
    ASSERT_EQ(scanned().size(), 1u);
    EXPECT_GT(scanned().front().size_bytes, 300u) << "the entry and its info file";
    EXPECT_EQ(trash_item(), scanned().front());
    ASSERT_EQ(merged().size(), 1u);
    EXPECT_EQ(merged().back(), models::to_json(models::CategoryMerged{
                                   models::Category::Trash, scanned(), **state_->summary.lock()}));
    EXPECT_EQ(stored()->items.back(), scanned().front());
    const auto& events = app_.desktop->events.events();
    EXPECT_EQ(events.back().name, "disk-updated") << "the merge comes first";

    // Held at a size of its own: made again in its place.
    {
        auto items = state_->items.lock();
        std::rotate(items->begin(), items->end() - 1, items->end());
        items->front().size_bytes = 1;
    }
    ok("move_to_trash", {{"paths", {b}}, {"dryRun", false}});
    EXPECT_EQ(held_paths().front(), (home_ / ".local/share/Trash").string());
    EXPECT_EQ(trash_item(), scanned().front());
    EXPECT_GT(trash_item()->size_bytes, 500u);
    EXPECT_EQ(merged().size(), 2u);

    state_->items.lock()->front().size_bytes = 1;
    ok("move_to_trash", {{"paths", {downloads_ / "gone.zip"}}, {"dryRun", false}});
    ok("move_to_trash", {{"paths", {c}}, {"dryRun", true}});
    ok("delete_permanently", {{"paths", {c}}, {"dryRun", false}});
    EXPECT_EQ(trash_item()->size_bytes, 1u);
    EXPECT_EQ(merged().size(), 2u);
}

// A home spelled with a doubled or a trailing separator: the scans, the items, the requests and
// the guarded folders agree on one spelling, and results stored under the other still count.
TEST_F(Deletion, AHomeSpelledWithDoubledSeparatorsDeletesAsAnyOther) {
    const std::string spelled =
        home_.path().parent_path().string() + "//" + home_.path().filename().string() + "/";
    const testing::ScopedEnv home("HOME", spelled);
    const fs::path setup = downloads_ / "setup.dmg";
    const fs::path old = downloads_ / "old.zip";
    testing::write_file(setup, 100);
    testing::write_file(old, 10);
    auto items = scanner::downloads::scan_downloads(*platform::home_dir(), std::nullopt).value();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front().path, downloads_.string());
    items.push_back(item_at("old", spelled + "Downloads/old.zip"));
    hold(items);

    const Json reply =
        ok("move_to_trash", {{"paths", {setup.string(), items.back().path}}, {"dryRun", false}});
    EXPECT_EQ(reply["succeeded"], Json({setup.string(), items.back().path}));
    EXPECT_EQ(reply["failed"], Json::array());
    EXPECT_TRUE(fs::exists(trash_files_ / "setup.dmg") && fs::exists(trash_files_ / "old.zip"));
    // The folder left empty, its item goes as a scan would have it; the Trash's comes.
    EXPECT_EQ(held_paths(), std::vector<std::string>{(home_ / ".local/share/Trash").string()});

    // The Trash stays out of reach in any spelling.
    const Json trash =
        ok("delete_permanently", {{"paths", {spelled + ".local/share//Trash"}}, {"dryRun", false}});
    EXPECT_TRUE(trash["succeeded"].empty());
    EXPECT_TRUE(fs::exists(trash_files_ / "old.zip"));
}

// The worker's own failure, before anything is measured, is the reply: no line, no refresh.
TEST_F(Deletion, TheEmptyingWorkersErrorIsTheReplyWithNoLogNoRefresh) {
    hold({item_at("trash-folder", home_ / ".local/share/Trash", models::Category::Trash)});
    struct Case {
        const char* what;
        std::optional<std::string> home;
        const char* error;
    };
    testing::write_text(home_ / ".local/share/Trash", "a file where the Trash goes");
    for (const Case& c :
         {Case{"Trash not a folder", home_.path().string(), "read Trash: Not a directory"},
          Case{"relative home", std::string("home"), "No home directory."}}) {
        SCOPED_TRACE(c.what);
        const testing::ScopedEnv home("HOME", c.home);
        auto reply = call("empty_trash", {{"dryRun", false}});
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), c.error);
    }
    EXPECT_EQ(held_paths().size(), 1u);
    EXPECT_FALSE(fs::exists(home_ / ".kelvane"));
    EXPECT_EQ(disk_updates(), 0u);
}

TEST_F(Deletion, TheWatchQueuesNothingUnderTheDeletedPathsWhileTheCommandRuns) {
    const fs::path folder = downloads_ / "unpacked";
    testing::write_file(folder / "a" / "f", 2);
    hold({item_at("unpacked", folder)});
    coordinator_->queue.enqueue_path(folder / "a" / "f");
    std::vector<change_queue::DrainBatch> seen;
    app_.desktop->watch_events([&](std::string_view name) {
        if (name != "delete_progress") return;
        seen.push_back(watch_sees(folder / "a" / "f"));
        seen.push_back(watch_sees(downloads_));
    });
    ASSERT_TRUE(
        ok("delete_permanently", {{"paths", {folder}}, {"dryRun", false}})["failed"].empty());
    ASSERT_EQ(seen.size(), 4u);
    for (const auto& batch : seen) EXPECT_TRUE(batch.paths.empty());
    EXPECT_FALSE(watch_sees(folder / "a" / "f").paths.empty()) << "and again after it";
}

// A runtime whose blocking pool never runs anything: every deletion's task fails to join.
class NoPoolRuntime final : public platform::Runtime {
  public:
    std::function<void()> on_refusal;

    void spawn(platform::Task task) override { task(); }

  protected:
    void run_blocking(platform::Task, std::move_only_function<void(std::string)> refuse) override {
        if (on_refusal) on_refusal();
        refuse("no thread");
    }
};

TEST_F(Deletion, AFailedBlockingTaskRepliesTheJoinTextAndEndsTheSuppression) {
    const fs::path victim = downloads_ / "v.iso";
    testing::write_file(victim, 9);
    auto runtime = std::make_shared<NoPoolRuntime>();
    const platform::AppHandle app(app_.desktop, runtime, {state_, coordinator_});
    struct Case {
        const char* command;
        Json args;
        const char* join_text;
        bool suppresses;
    };
    const std::vector<Case> cases{
        {"move_to_trash", {{"paths", {victim}}, {"dryRun", false}}, "join trash task: ", true},
        {"delete_permanently",
         {{"paths", {victim}}, {"dryRun", false}},
         "join permanent delete task: ",
         true},
        {"delete_permanently",
         {{"paths", {victim}}, {"dryRun", true}},
         "join permanent delete task: ",
         false},
        {"empty_trash", {{"dryRun", false}}, "join empty trash task: ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.dump());
        std::optional<bool> suppressed;
        runtime->on_refusal = [&] { suppressed = coordinator_->is_delete_suppressed(victim); };
        auto reply = testing::call_command(app, c.command, c.args.dump());
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), std::string(c.join_text) + "task could not start: no thread");
        EXPECT_EQ(suppressed, c.suppresses);
        EXPECT_FALSE(coordinator_->is_delete_suppressed(victim));
        EXPECT_FALSE(watch_sees(victim).paths.empty());
    }
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_FALSE(fs::exists(home_ / ".kelvane"));
    EXPECT_EQ(disk_updates(), 0u);
}

// A runtime whose tasks run on threads of their own and whose blocking work waits for `open`.
class GatedRuntime final : public platform::Runtime {
  public:
    explicit GatedRuntime(platform::ThreadStarter starter) : starter_(std::move(starter)) {}
    void spawn(platform::Task task) override { (void)starter_(std::move(task)); }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }

  protected:
    void run_blocking(platform::Task body, std::move_only_function<void(std::string)>) override {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [&] { return open_; });
        lock.unlock();
        body();
    }

  private:
    platform::ThreadStarter starter_;
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

TEST_F(Deletion, TwoOverlappingDeletionsKeepEachOthersRootsSuppressed) {
    const fs::path first = downloads_ / "first";
    const fs::path second = downloads_ / "second";
    testing::write_file(first / "f", 1);
    testing::write_file(second / "f", 1);
    hold({item_at("first", first), item_at("second", second)});
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<platform::CommandResult> slow_reply;
    testing::JoinedThreads threads;
    auto gated = std::make_shared<GatedRuntime>(threads.starter());
    struct OpenAtEnd {
        GatedRuntime& runtime;
        ~OpenAtEnd() { runtime.open(); }
    } open_at_end{*gated};
    const platform::AppHandle slow(app_.desktop, gated, {state_, coordinator_});
    handle_command(slow, "delete_permanently", Json({{"paths", {first}}, {"dryRun", false}}).dump(),
                   [&](platform::CommandResult result) {
                       std::lock_guard lock(mutex);
                       slow_reply = std::move(result);
                       answered.notify_all();
                   });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!coordinator_->is_delete_suppressed(first) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(coordinator_->is_delete_suppressed(first));

    // The sibling's deletion ends while the first still runs: both share the Downloads root.
    EXPECT_EQ(ok("move_to_trash", {{"paths", {second}}, {"dryRun", false}})["succeeded"],
              Json({second}));
    EXPECT_TRUE(watch_sees(first / "f").paths.empty());
    EXPECT_TRUE(watch_sees(second).paths.empty());

    gated->open();
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(answered.wait_until(lock, deadline, [&] { return slow_reply.has_value(); }));
    }
    ASSERT_TRUE(*slow_reply) << slow_reply->error();
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(watch_sees(first / "f").paths.empty());
    EXPECT_FALSE(watch_sees(second).paths.empty());
}

// The reader turns "\u0000" into a NUL byte, where the system would cut the path short: the home
// itself, and "/".
TEST_F(Deletion, APathHoldingANulIsRefusedWhereverItWouldBeCut) {
    const fs::path kept = downloads_ / "kept.iso";
    testing::write_file(kept, 9);
    const std::string home = home_.path().string();
    const std::string nul = "Refused: the path contains a NUL byte.";
    for (const char* command : {"move_to_trash", "delete_permanently"}) {
        SCOPED_TRACE(command);
        auto reply = testing::call_command(
            app_.handle, command,
            R"({"paths":[")" + home + R"(\u0000x","/\u0000x"],"dryRun":false})");
        ASSERT_TRUE(reply) << reply.error();
        const Json result = Json::parse(*reply);
        EXPECT_EQ(result["succeeded"], Json::array());
        EXPECT_EQ(result["failed"], Json::array({Json::array({home + std::string("\0x", 2), nul}),
                                                 Json::array({std::string("/\0x", 3), nul})}));
        EXPECT_EQ(result["bytesFreed"], 0);
        EXPECT_TRUE(fs::exists(kept));
    }
    EXPECT_FALSE(fs::exists(trash_files_));
}

// A command acts only on what the results handed out: a path at or under a deletable item. The
// Trash with everything in it and above it, the data folder and the delete log's folder never,
// whatever the results hold. Refusals fail in request order among the worker's own failures.
TEST_F(Deletion, APathNotAmongTheResultsIsRefused) {
    const std::string refused = "Refused: the path is not among the results.";
    const fs::path trash = home_ / ".local/share/Trash";
    const fs::path item = downloads_ / "unpacked";
    const fs::path in_item = item / "sub" / "f";
    const fs::path documents = home_ / "Documents/tax.pdf";
    const fs::path config = home_ / ".config/app/settings";
    const fs::path data = home_ / ".brindle/config.json";
    const fs::path log = home_ / ".kelvane/delete_log.jsonl";
    const fs::path trashed = trash / "files/old";
    const fs::path info = trash / "info";
    const fs::path lossy = home_ / "code/twin\xEF\xBF\xBD";
    const fs::path through_link = downloads_ / "to-brindle" / "config.json";
    for (const fs::path& file : {in_item, documents, config, data, log, trashed, lossy})
        testing::write_file(file, 3);
    testing::make_dir(info);
    fs::create_directory_symlink(home_ / ".brindle", downloads_ / "to-brindle");
    fs::create_directory_symlink(home_ / "Documents", item / "to-documents");
    auto lossy_item = item_at("lossy", lossy, models::Category::LargeFiles);
    lossy_item.is_deletable = false;  // a name that is not UTF-8 shares this text
    auto trash_item = item_at("trash-folder", trash, models::Category::Trash);
    trash_item.is_deletable = false;
    hold({item_at("unpacked", item), item_at("downloads-folder", downloads_), lossy_item,
          trash_item, item_at("dotfile", home_ / ".local"), item_at("data", home_ / ".brindle"),
          item_at("logs", home_ / ".kelvane"), item_at("trashed", trashed)});

    const std::vector<std::string> asked{documents.string(),
                                         in_item.string(),
                                         config.string(),
                                         data.string(),
                                         log.string(),
                                         trashed.string(),
                                         info.string(),
                                         (home_ / ".local").string(),
                                         (home_ / ".local/share").string(),
                                         lossy.string(),
                                         through_link.string(),
                                         (item / "to-documents" / "tax.pdf").string(),
                                         (item / "gone").string()};
    for (const char* command : {"move_to_trash", "delete_permanently"}) {
        SCOPED_TRACE(command);
        const Json reply = ok(command, {{"paths", asked}, {"dryRun", false}});
        EXPECT_EQ(reply["succeeded"], Json({asked[1]}));
        std::vector<std::string> failed;
        for (const auto& [path, error] :
             reply["failed"].get<std::vector<std::pair<std::string, std::string>>>()) {
            failed.push_back(path);
            if (path != (item / "gone").string()) {
                EXPECT_EQ(error, refused) << path;
            }
        }
        std::vector<std::string> expected = asked;
        expected.erase(expected.begin() + 1);
        EXPECT_EQ(failed, expected);
        EXPECT_EQ(reply["bytesFreed"], 3);
        testing::write_file(in_item, 3);
    }
    for (const fs::path& file : {documents, config, data, log, trashed, lossy})
        EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_TRUE(fs::is_directory(info));

    // A dry run is held to the same rule.
    const Json dry = ok("delete_permanently", {{"paths", {documents, in_item}}, {"dryRun", true}});
    EXPECT_EQ(dry["succeeded"], Json({in_item}));
    EXPECT_EQ(dry["failed"], Json::array({Json::array({documents.string(), refused})}));
}

// After a deletion the results keep no ghosts: what lay under a folder that went, and a path that
// failed because it is not there, with what lay under it. An item that only shares the text of a
// path that went (its own name is not UTF-8) stays, and so does a path that failed otherwise.
TEST_F(Deletion, TheResultsDropWhatWentWithItAndWhatIsGone) {
    const std::string fffd = "\xEF\xBF\xBD";
    const fs::path cache = home_ / ".cache";
    const fs::path pip = cache / "pip";
    const fs::path gone = home_ / "code/app/node_modules";
    const fs::path twin = downloads_ / ("twin" + fffd + ".bin");
    const fs::path kept = downloads_ / "kept.iso";
    testing::write_file(pip / "wheel", 4);
    testing::write_file(twin, 6);
    testing::write_file(downloads_ / "twin\xff.bin", 7);
    testing::write_file(kept, 1);
    auto lossy = item_at("lossy", twin, models::Category::LargeFiles);
    lossy.is_deletable = false;
    hold({item_at("cache", cache, models::Category::Dotfiles),
          item_at("pip", pip, models::Category::SystemCache),
          item_at("gone", gone, models::Category::DevCache),
          item_at("gone-inner", gone / "left-pad", models::Category::DevCache),
          item_at("downloads-folder", downloads_), item_at("twin", twin), lossy,
          item_at("kept", kept)});

    const Json reply =
        ok("delete_permanently", {{"paths", {cache, gone, twin}}, {"dryRun", false}});
    EXPECT_EQ(reply["succeeded"], Json({cache, twin}));
    ASSERT_EQ(reply["failed"].size(), 1u);
    EXPECT_EQ(reply["failed"][0][0], gone.string()) << "the reply still says it failed";
    EXPECT_TRUE(fs::exists(downloads_ / "twin\xff.bin"));

    const std::vector<std::string> left{downloads_.string(), twin.string(), kept.string()};
    EXPECT_EQ(held_paths(), left);
    const auto file_now = stored();
    ASSERT_TRUE(file_now);
    std::vector<std::string> stored_paths;
    for (const auto& item : file_now->items) stored_paths.push_back(item.path);
    EXPECT_EQ(stored_paths, left);
    EXPECT_EQ(file_now->items.at(1).id, "lossy");
    EXPECT_EQ(file_now->summary.total_items, 3u);
}

// Names made elsewhere, through the commands the page uses: each listed entry is deleted as
// itself, never the folder its text would otherwise name; one whose name is not UTF-8 is listed
// without a path, and neither that nor the text of its U+FFFD neighbour can reach it.
TEST_F(Deletion, ListedNamesWithABackslashOrNotUtf8AreDeletedAsThemselves) {
    const std::string fffd = "\xEF\xBF\xBD";
    testing::write_awkward_names(downloads_);
    hold({item_at("downloads-folder", downloads_)});

    const Json listing = ok("list_subfolders", {{"path", downloads_}});
    const Json page = ok("list_folder_files", {{"path", downloads_}, {"offset", 0}});
    std::map<std::string, std::string> by_name;  // the lossy twin's name shows twice
    std::vector<std::string> paths;
    for (const auto& folder : listing["folders"])
        by_name[folder["name"].get<std::string>()] = folder["path"].get<std::string>();
    for (const auto& file : page["entries"]) {
        if (file["path"] == "") {
            EXPECT_EQ(file["sizeBytes"], 7) << "the file whose name is not UTF-8";
            continue;
        }
        by_name[file["name"].get<std::string>()] = file["path"].get<std::string>();
    }
    EXPECT_EQ(by_name["a\\b"], (downloads_ / "a\\b").string());
    EXPECT_EQ(ok("list_immediate_file_paths", {{"path", downloads_}}).size(), 3u)
        << "the loose files leave out the one without a path";
    for (const char* name : {"\\", "photos\\", "a\\b"}) paths.push_back(by_name.at(name));
    paths.push_back(by_name.at("twin" + fffd + ".bin"));
    paths.push_back("");

    const Json reply = ok("delete_permanently", {{"paths", paths}, {"dryRun", false}});
    paths.pop_back();
    EXPECT_EQ(reply["succeeded"], Json(paths));
    ASSERT_EQ(reply["failed"].size(), 1u);
    EXPECT_EQ(reply["failed"][0][0], "");
    EXPECT_FALSE(fs::exists(downloads_ / "\\") || fs::exists(downloads_ / "photos\\") ||
                 fs::exists(downloads_ / "a\\b") ||
                 fs::exists(downloads_ / ("twin" + fffd + ".bin")));
    EXPECT_TRUE(fs::exists(downloads_ / "photos" / "kept.jpg"));
    EXPECT_TRUE(fs::exists(downloads_ / "a" / "b" / "x"));
    EXPECT_TRUE(fs::exists(downloads_ / "twin\xff.bin"));
    EXPECT_EQ(held_paths(), std::vector<std::string>{downloads_.string()});
}

// The Downloads item takes what the folder holds and leaves the folder, for every program that
// saves there: to the Trash each entry with its own name and info file, or for good. An item in
// it asked for with it goes with it and counts once.
TEST_F(Deletion, TheDownloadsItemEmptiesTheFolderAndKeepsIt) {
    const fs::path info = home_ / ".local/share/Trash/info";
    for (bool to_trash : {true, false}) {
        for (bool dry_run : {true, false}) {
            SCOPED_TRACE(std::string(to_trash ? "trash" : "permanent") + (dry_run ? ", dry" : ""));
            const fs::path installer = downloads_ / "setup.dmg";
            testing::write_file(installer, 100);
            testing::write_file(downloads_ / "photos" / "a.jpg", 20);
            testing::write_file(downloads_ / ".hidden", 3);
            testing::wait_until_changes_settle(downloads_);
            hold({scanner::downloads::scan_downloads(home_.path(), std::nullopt).value().at(0),
                  item_at("setup", installer)});
            const std::vector<std::string> asked{installer.string(), downloads_.string()};
            const Json reply = ok(to_trash ? "move_to_trash" : "delete_permanently",
                                  {{"paths", asked}, {"dryRun", dry_run}});
            EXPECT_EQ(reply["succeeded"], Json(asked));
            EXPECT_EQ(reply["failed"], Json::array());
            EXPECT_EQ(reply["bytesFreed"], 123);
            EXPECT_EQ(
                app_.desktop->events.named("delete_progress").back().payload,
                R"({"currentPath":"","completed":2,"total":2,"bytesDeleted":123,"totalBytes":123})");
            ASSERT_TRUE(fs::is_directory(downloads_));
            EXPECT_EQ(fs::is_empty(downloads_), !dry_run);
            for (const char* name : {"setup.dmg", "photos", ".hidden"}) {
                EXPECT_EQ(fs::exists(trash_files_ / name), to_trash && !dry_run) << name;
                EXPECT_EQ(fs::exists(info / (std::string(name) + ".trashinfo")),
                          to_trash && !dry_run)
                    << name;
            }
            if (to_trash && !dry_run) {
                EXPECT_NE(testing::read_text(info / "photos.trashinfo")
                              .find("Path=" + (downloads_ / "photos").string() + "\n"),
                          std::string::npos);
            }
            fs::remove_all(home_ / ".local");
            fs::remove_all(downloads_);
        }
    }
}

// A download that finished after the scan, or an entry changed since deep inside one, is not what
// the page showed: it stays with the folder and counts nothing, the reply says the item was not
// all taken, and the item is measured again to what is left, which the next deletion takes whole.
TEST_F(Deletion, TheDownloadsItemTakesOnlyWhatItsScanMeasured) {
    for (const char* command : {"move_to_trash", "delete_permanently"}) {
        SCOPED_TRACE(command);
        testing::write_file(downloads_ / "old.zip", 100);
        testing::write_file(downloads_ / "photos" / "a.jpg", 20);
        testing::write_file(downloads_ / "project" / "src" / "main.c", 10);
        testing::wait_until_changes_settle(downloads_);
        hold(scanner::downloads::scan_downloads(home_.path(), std::nullopt).value());
        // With the confirmation open.
        testing::write_file(downloads_ / "new.iso", 4000);
        testing::write_text(downloads_ / "project" / "src" / "main.c", "int main;");
        testing::wait_until_changes_settle(downloads_);

        const Json reply = ok(command, {{"paths", {downloads_}}, {"dryRun", false}});
        EXPECT_EQ(reply["succeeded"], Json::array());
        ASSERT_EQ(reply["failed"].size(), 1u) << reply.dump();
        EXPECT_EQ(reply["failed"][0][0], downloads_.string());
        // Both named, in the order the folder lists them.
        const std::string error = reply["failed"][0][1];
        const std::string iso = (downloads_ / "new.iso").string();
        const std::string project = (downloads_ / "project").string();
        EXPECT_TRUE(error ==
                        "kept " + iso + " and " + project + ": new or changed since the scan" ||
                    error == "kept " + project + " and " + iso + ": new or changed since the scan")
            << error;
        EXPECT_EQ(reply["bytesFreed"], 120);
        EXPECT_FALSE(fs::exists(downloads_ / "old.zip") || fs::exists(downloads_ / "photos"));
        EXPECT_EQ(fs::file_size(downloads_ / "new.iso"), 4000u);
        EXPECT_EQ(testing::read_text(downloads_ / "project" / "src" / "main.c"), "int main;");
        EXPECT_EQ(log_lines().back()["bytes_freed"], 120);

        const auto left = scanner::downloads::scan_downloads(home_.path(), std::nullopt).value();
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left.front().size_bytes, 4009u);
        EXPECT_EQ(state_->items.lock()->front(), left.front());
        const auto merged = app_.desktop->events.named("scan_merged");
        EXPECT_TRUE(std::ranges::any_of(merged, [](const auto& event) {
            return Json::parse(event.payload)["category"] == "Downloads";
        }));

        const Json next = ok(command, {{"paths", {downloads_}}, {"dryRun", false}});
        EXPECT_EQ(next["succeeded"], Json({downloads_}));
        EXPECT_EQ(next["bytesFreed"], 4009);
        EXPECT_TRUE(fs::is_directory(downloads_) && fs::is_empty(downloads_));
        fs::remove_all(home_ / ".local");
    }
}

// A Trash the user moved to another disk and linked back before the scan takes moves, is the
// Trash item and is emptied, keeping its link; what it holds stays out of every request's reach.
// The Trash, or a folder on the way to it, swapped for a link after the scan takes neither moves
// nor Empty Trash: what the link leads to is never written or emptied.
TEST_F(Deletion, ATrashMovedElsewhereAndLinkedBackWorksAsAnyOther) {
    testing::TempDir disk;
    const fs::path trash = home_ / ".local/share/Trash";
    testing::make_dir(disk / "Trash");
    testing::make_dir(trash.parent_path());
    fs::create_directory_symlink(disk / "Trash", trash);
    const fs::path file = downloads_ / "old.zip";
    testing::write_file(file, 300);
    // The Trash scan, which finds it empty, goes through the link.
    EXPECT_EQ(scanner::trash::scan_trash(home_.path(), std::nullopt).value().size(), 0u);
    hold({item_at("old", file), item_at("trashed", disk / "Trash/files/old.zip")});

    Json reply = ok("move_to_trash", {{"paths", {file}}, {"dryRun", false}});
    EXPECT_EQ(reply["succeeded"], Json({file}));
    EXPECT_EQ(reply["failed"], Json::array());
    EXPECT_EQ(fs::file_size(disk / "Trash/files/old.zip"), 300u);
    EXPECT_TRUE(fs::exists(disk / "Trash/info/old.zip.trashinfo"));
    const auto scanned = scanner::trash::scan_trash(home_.path(), std::nullopt).value();
    ASSERT_EQ(scanned.size(), 1u);
    EXPECT_EQ(scanned.front().path, trash.string());
    EXPECT_EQ(held_paths(),
              (std::vector<std::string>{(disk / "Trash/files/old.zip").string(), trash.string()}));

    reply = ok("delete_permanently",
               {{"paths", {(disk / "Trash/files/old.zip").string()}}, {"dryRun", false}});
    EXPECT_EQ(reply["failed"], Json::array({Json::array({(disk / "Trash/files/old.zip").string(),
                                                         kNotAmongResultsText})}));

    reply = ok("empty_trash", {{"dryRun", false}});
    EXPECT_EQ(reply["succeeded"], Json({(trash_files_ / "old.zip").string()}));
    EXPECT_EQ(reply["failed"], Json::array());
    EXPECT_EQ(reply["bytesFreed"], 300);
    EXPECT_TRUE(fs::is_empty(disk / "Trash/files") && fs::is_empty(disk / "Trash/info"));
    EXPECT_TRUE(fs::is_symlink(trash));
    EXPECT_EQ(held_paths(), std::vector<std::string>{(disk / "Trash/files/old.zip").string()});

    // Each swap leads to a folder whose Trash holds an entry of its own.
    const fs::path victim = home_ / "Documents";
    testing::write_file(victim / "Trash/files/keep", 1);
    testing::write_text(victim / "Trash/info/keep.trashinfo", "[Trash Info]\n");
    struct Swap {
        const char* name;
        fs::path link;
        fs::path target;
        std::string refusal;
    };
    const std::vector<Swap> swaps = {
        {"the Trash", trash, victim / "Trash", "Refused: the Trash folder is a symbolic link"},
        {"a folder above it", home_ / ".local/share", victim,
         "Refused: the Trash folder goes through a symbolic link: " +
             (home_ / ".local/share").string()},
    };
    for (const Swap& swap : swaps) {
        SCOPED_TRACE(swap.name);
        fs::remove_all(home_ / ".local");
        testing::make_dir(trash / "files");
        testing::write_file(file, 300);
        // Scanned as a real folder: no link to follow there since.
        (void)scanner::trash::scan_trash(home_.path(), std::nullopt);
        hold({item_at("old", file)});
        fs::rename(swap.link, swap.link.string() + "-moved");
        fs::create_directory_symlink(swap.target, swap.link);
        reply = ok("move_to_trash", {{"paths", {file}}, {"dryRun", false}});
        EXPECT_EQ(reply["failed"], Json::array({Json::array({file.string(), swap.refusal})}));
        EXPECT_EQ(reply["bytesFreed"], 0);
        EXPECT_TRUE(fs::exists(file));
        const auto emptied = call("empty_trash", {{"dryRun", false}});
        ASSERT_FALSE(emptied);
        EXPECT_EQ(emptied.error(), "read Trash: Too many levels of symbolic links");
        EXPECT_TRUE(fs::exists(victim / "Trash/files/keep"));
        EXPECT_TRUE(fs::exists(victim / "Trash/info/keep.trashinfo"));
        EXPECT_FALSE(fs::exists(victim / "Trash/files/old.zip"));
        EXPECT_TRUE(fs::is_symlink(swap.link));
        fs::remove(swap.link);
    }
}

// A folder above an item swapped for a link after the scan: the scope finds the item, and the
// worker, reaching the path from the home without following links, refuses it and names the link.
TEST_F(Deletion, AFolderAboveAnItemSwappedForALinkIsNeverReachedThrough) {
    const fs::path project = home_ / "code/p1";
    const fs::path listed = project / "node_modules";
    const fs::path victim = home_ / "Documents/node_modules/thesis.pdf";
    testing::write_file(listed / "x.js", 10);
    testing::write_file(victim, 5000);
    hold({item_at("listed", listed, models::Category::DevCache)});
    fs::rename(project, home_ / "code/p1-moved");
    fs::create_directory_symlink(home_ / "Documents", project);
    const Json failure = Json::array(
        {listed.string(), "Refused: the path goes through a symbolic link: " + project.string()});
    for (const char* command : {"move_to_trash", "delete_permanently"}) {
        for (bool dry_run : {true, false}) {
            SCOPED_TRACE(std::string(command) + (dry_run ? ", dry" : ""));
            const Json reply = ok(command, {{"paths", {listed}}, {"dryRun", dry_run}});
            EXPECT_EQ(reply["succeeded"], Json::array());
            EXPECT_EQ(reply["failed"], Json::array({failure}));
            EXPECT_EQ(reply["bytesFreed"], 0);
            EXPECT_TRUE(fs::exists(victim));
            EXPECT_FALSE(fs::exists(trash_files_ / "node_modules"));
        }
    }
    EXPECT_EQ(held_paths(), std::vector<std::string>{listed.string()});
}

// An item found under a search path outside the home is reached from that search path, resolved
// as the scan resolved it (a link in its own path followed); below it, no link is.
TEST_F(Deletion, AnItemUnderASearchPathOutsideTheHomeIsReachedFromIt) {
    testing::TempDir outside;
    const fs::path disk = outside / "disk";
    const fs::path search = outside / "projects";
    testing::write_file(disk / "p" / "node_modules" / "x", 7);
    testing::write_file(outside / "elsewhere" / "target" / "keep", 1);
    fs::create_directory_symlink(disk, search);
    fs::create_directory_symlink(outside / "elsewhere", disk / "q");
    config::AppConfig config;
    config.scan.search_paths = {"~", search.string()};
    ASSERT_TRUE(config::save_app_config(config));
    const fs::path listed = search / "p" / "node_modules";
    const fs::path linked = search / "q" / "target";
    hold({item_at("p", listed, models::Category::DevCache),
          item_at("q", linked, models::Category::DevCache)});
    const Json reply = ok("delete_permanently", {{"paths", {listed, linked}}, {"dryRun", false}});
    EXPECT_EQ(reply["succeeded"], Json({listed}));
    EXPECT_EQ(reply["failed"],
              Json::array({Json::array(
                  {linked.string(), "Refused: the path goes through a symbolic link: " +
                                        (search / "q").string()})}));
    EXPECT_EQ(reply["bytesFreed"], 7);
    EXPECT_TRUE(fs::exists(outside / "elsewhere" / "target" / "keep"));
}

// The usual arrangement for a small system disk: the Downloads folder and the package caches
// moved to another disk and linked back before the scan. What the scans listed through those
// links is deleted as listed, beneath each place, with no link below it followed; where the
// item's own path is the link, the folder's contents go and the link and the folder stay. An item
// found by walking that lies under such a link is still refused, as is one whose own link now
// leads into the application's own folders, and a place that was a folder at the scan, or lay
// in one, swapped for a link since: the link is named and what it leads to stays.
TEST_F(Deletion, PlacesMovedToAnotherDiskAndLinkedBackAreDeletedAsListed) {
    testing::TempDir disk;
    const fs::path documents = home_ / "Documents";
    testing::write_file(documents / "thesis.pdf", 5000);
    for (const char* place : {".cache", ".gradle", ".npm", "Downloads"})
        fs::create_directory_symlink(disk / place, home_ / place);
    for (const char* command : {"move_to_trash", "delete_permanently"}) {
        SCOPED_TRACE(command);
        testing::write_file(disk / ".cache/pip/wheels/w.whl", 4000);
        testing::write_file(disk / ".cache/pip/http/f", 1000);
        testing::write_file(disk / ".cache/big.iso", 7);
        testing::write_file(disk / ".gradle/caches/modules-2/a.jar", 3000);
        testing::write_file(disk / ".gradle/caches/jars-9/b.jar", 30);
        testing::write_file(disk / ".npm/_cacache/index", 2000);
        testing::write_file(disk / "Downloads/setup.dmg", 500);
        testing::write_file(disk / "Downloads/photos/a.jpg", 20);
        testing::write_file(disk / "Downloads/old.pkg", 60);
        testing::write_file(home_ / ".m2/repository/org/a.jar", 600);
        testing::write_file(home_ / ".cargo/registry/cache/c.crate", 800);
        testing::wait_until_changes_settle(disk.path());
        auto items = dev_stores::scan_roots(home_.path(), {}, std::nullopt).value();
        std::map<std::string, std::uint64_t> listed;
        for (const auto& item : items) listed[item.path] = item.size_bytes;
        EXPECT_EQ(listed,
                  (std::map<std::string, std::uint64_t>{{(home_ / ".cache/pip").string(), 5000},
                                                        {(home_ / ".cargo/registry").string(), 800},
                                                        {(home_ / ".gradle/caches").string(), 3030},
                                                        {(home_ / ".m2/repository").string(), 600},
                                                        {(home_ / ".npm").string(), 2000}}));
        auto downloads = scanner::downloads::scan_downloads(home_.path(), std::nullopt).value();
        items.push_back(downloads.at(0));
        items.push_back(item_at("walked", home_ / ".cache/big.iso", models::Category::LargeFiles));
        items.push_back(
            item_at("installer", home_ / "Downloads/old.pkg", models::Category::LargeFiles));
        items.back().description = std::string(scanner::large_files::kDownloadsPassDescription);
        hold(items);
        // After the scan, a folder below a place swapped for a link: removed as a link.
        fs::remove_all(disk / ".cache/pip/http");
        fs::create_directory_symlink(documents, disk / ".cache/pip/http");
        // A place, and a folder above one, swapped for links: never followed.
        const fs::path repository = home_ / ".m2/repository";
        const fs::path registry = home_ / ".cargo/registry";
        testing::write_file(documents / "registry/notes.txt", 70);
        fs::rename(repository, home_ / ".m2/repository-moved");
        fs::create_directory_symlink(documents, repository);
        fs::rename(home_ / ".cargo", home_ / ".cargo-moved");
        fs::create_directory_symlink(documents, home_ / ".cargo");

        const fs::path pip = home_ / ".cache/pip";
        const fs::path modules = home_ / ".gradle/caches/modules-2";
        const fs::path npm = home_ / ".npm";
        const fs::path setup = home_ / "Downloads/setup.dmg";
        const fs::path installer = home_ / "Downloads/old.pkg";
        const fs::path walked = home_ / ".cache/big.iso";
        Json reply =
            ok(command,
               {{"paths", {pip, modules, npm, setup, installer, walked, repository, registry}},
                {"dryRun", false}});
        EXPECT_EQ(reply["succeeded"], Json({pip, modules, npm, setup, installer}));
        const auto through = [](const fs::path& path, const fs::path& link) {
            return Json::array({path.string(), "Refused: the path goes through a symbolic link: " +
                                                   link.string()});
        };
        EXPECT_EQ(reply["failed"],
                  Json::array({through(walked, home_ / ".cache"), through(repository, repository),
                               through(registry, home_ / ".cargo")}));
        EXPECT_EQ(reply["bytesFreed"], 4000 + 3000 + 2000 + 500 + 60)
            << "what was listed, less the folder swapped away";
        EXPECT_TRUE(fs::exists(documents / "thesis.pdf"));
        EXPECT_TRUE(fs::exists(documents / "registry/notes.txt"));
        EXPECT_TRUE(fs::is_symlink(repository) && fs::is_symlink(home_ / ".cargo"));
        EXPECT_FALSE(fs::exists(disk / ".cache/pip") ||
                     fs::exists(disk / ".gradle/caches/modules-2") ||
                     fs::exists(disk / "Downloads/setup.dmg"));
        EXPECT_TRUE(fs::exists(disk / ".gradle/caches/jars-9/b.jar"));
        EXPECT_TRUE(fs::is_directory(disk / ".npm") && fs::is_empty(disk / ".npm"));
        EXPECT_TRUE(fs::exists(disk / ".cache/big.iso"));
        for (const char* place : {".cache", ".gradle", ".npm", "Downloads"})
            EXPECT_TRUE(fs::is_symlink(home_ / place)) << place;
        if (std::string_view(command) == "move_to_trash") {
            for (const char* name : {"pip", "modules-2", "_cacache", "setup.dmg", "old.pkg"})
                EXPECT_TRUE(fs::exists(fs::symlink_status(trash_files_ / name))) << name;
        }

        // The Downloads item: what its folder holds goes, the link and the folder stay.
        reply = ok(command, {{"paths", {downloads_}}, {"dryRun", false}});
        EXPECT_EQ(reply["succeeded"], Json({downloads_}));
        EXPECT_EQ(reply["bytesFreed"], 20);
        EXPECT_TRUE(fs::is_symlink(downloads_));
        EXPECT_TRUE(fs::is_directory(disk / "Downloads") && fs::is_empty(disk / "Downloads"));

        // An entry of a store whose own folder is a link: the store's item is measured again
        // through the link, to what is left.
        testing::write_file(disk / ".npm/_cacache/index", 2000);
        testing::write_file(disk / ".npm/_logs/a.log", 300);
        hold({*std::ranges::find(items, npm.string(), &models::ScanItem::path)});
        reply = ok(command, {{"paths", {npm / "_cacache"}}, {"dryRun", false}});
        EXPECT_EQ(reply["succeeded"], Json({npm / "_cacache"}));
        EXPECT_EQ(state_->items.lock()->front().size_bytes, 300u);
        fs::remove_all(disk / ".npm/_logs");

        // An item whose own link now leads into the application's data folder is not reached.
        testing::write_file(home_ / ".brindle/keep", 1);
        fs::remove(npm);
        fs::create_directory_symlink(home_ / ".brindle", npm);
        hold({*std::ranges::find(items, npm.string(), &models::ScanItem::path)});
        reply = ok(command, {{"paths", {npm}}, {"dryRun", false}});
        EXPECT_EQ(reply["failed"],
                  Json::array({Json::array({npm.string(), kNotAmongResultsText})}));
        EXPECT_TRUE(fs::exists(home_ / ".brindle/keep"));
        fs::remove(npm);
        fs::create_directory_symlink(disk / ".npm", npm);
        fs::remove_all(home_ / ".local");
        for (const char* swapped : {".m2", ".cargo", ".cargo-moved"})
            fs::remove_all(home_ / swapped);
        for (const char* place : {".cache", ".gradle", ".npm", "Downloads"})
            fs::remove_all(disk / place);
    }
}

// A place the scan reached through links (a store's folder, the Trash, moved to another disk and
// linked back) is followed only to the folder the scan reached, every link of the way alike: with
// the folder a link led to renamed away after the scan and a link to another folder put in its
// place, the store's item, an entry of its listing, another store set up the same way, a move to
// the Trash and Empty Trash are all refused naming the place, and the other folder stays whole.
// Left as they were, the same chains are deleted as listed.
TEST_F(Deletion, APlaceIsFollowedOnlyToTheFolderItsScanReachedEveryLinkOfTheWayAlike) {
    const fs::path documents = home_ / "Documents";
    // Apart from Documents: a folder above the Trash is never deleted.
    const fs::path victim_trash = home_ / "Shared/Trash";
    const fs::path npm = home_ / ".npm";
    const fs::path repository = home_ / ".m2/repository";
    const fs::path trash = home_ / ".local/share/Trash";
    const fs::path file = downloads_ / "old.zip";
    const auto elsewhere = [](const fs::path& place) {
        return std::string(cleaner::kPlaceElsewhereText) + place.string();
    };
    const std::string trash_refusal =
        "Refused: the Trash folder no longer leads to the folder its scan reached";
    for (bool swapped : {false, true}) {
        for (const char* command : {"move_to_trash", "delete_permanently"}) {
            SCOPED_TRACE(std::string(command) + (swapped ? ", swapped" : ", as scanned"));
            testing::TempDir disk;
            // ~/.npm a link to a link to the folder; ~/.m2/repository and the Trash a link each.
            testing::write_file(disk / "npm/_cacache/index", 2000);
            testing::write_file(disk / "npm/_logs/a.log", 300);
            fs::create_directory_symlink(disk / "npm", disk / "npm-link");
            fs::create_directory_symlink(disk / "npm-link", npm);
            testing::write_file(disk / "m2/org/a.jar", 600);
            testing::make_dir(repository.parent_path());
            fs::create_directory_symlink(disk / "m2", repository);
            testing::make_dir(disk / "Trash/files");
            testing::make_dir(trash.parent_path());
            fs::create_directory_symlink(disk / "Trash", trash);
            testing::write_file(file, 50);
            testing::write_file(documents / "_cacache/index", 7);
            testing::write_file(documents / "_logs/keep.log", 7);
            testing::write_file(documents / "org/keep.jar", 7);
            testing::write_file(victim_trash / "files/keep", 7);
            testing::write_text(victim_trash / "info/keep.trashinfo", "[Trash Info]\n");

            auto items = dev_stores::scan_roots(home_.path(), {}, std::nullopt).value();
            ASSERT_EQ(items.size(), 2u);
            (void)scanner::trash::scan_trash(home_.path(), std::nullopt);
            items.push_back(item_at("old", file));
            hold(items);
            if (swapped) {
                // Each a link the user made long before; what it led to now leads elsewhere.
                fs::rename(disk / "npm-link", disk / "npm-link-moved");
                fs::create_directory_symlink(documents, disk / "npm-link");
                fs::rename(disk / "m2", disk / "m2-moved");
                fs::create_directory_symlink(documents, disk / "m2");
                fs::rename(disk / "Trash", disk / "Trash-moved");
                fs::create_directory_symlink(victim_trash, disk / "Trash");
            }

            Json reply =
                ok(command, {{"paths", {npm / "_cacache", repository}}, {"dryRun", false}});
            if (swapped) {
                EXPECT_EQ(reply["failed"],
                          Json::array({Json::array({(npm / "_cacache").string(), elsewhere(npm)}),
                                       Json::array({repository.string(), elsewhere(repository)})}));
                EXPECT_EQ(reply["bytesFreed"], 0);
            } else {
                EXPECT_EQ(reply["succeeded"], Json({npm / "_cacache", repository}));
                EXPECT_EQ(reply["bytesFreed"], 2600);
            }
            reply = ok(command, {{"paths", {npm}}, {"dryRun", false}});
            if (swapped) {
                EXPECT_EQ(reply["failed"],
                          Json::array({Json::array({npm.string(), elsewhere(npm)})}));
            } else {
                EXPECT_EQ(reply["succeeded"], Json({npm}));
                EXPECT_EQ(reply["bytesFreed"], 300);
                EXPECT_TRUE(fs::is_directory(disk / "npm") && fs::is_empty(disk / "npm"));
                EXPECT_TRUE(fs::is_symlink(npm) && fs::is_symlink(disk / "npm-link"));
            }
            reply = ok("move_to_trash", {{"paths", {file}}, {"dryRun", false}});
            if (swapped) {
                EXPECT_EQ(reply["failed"],
                          Json::array({Json::array({file.string(), trash_refusal})}));
                EXPECT_TRUE(fs::exists(file));
            } else {
                EXPECT_EQ(reply["succeeded"], Json({file}));
                EXPECT_EQ(fs::file_size(disk / "Trash/files/old.zip"), 50u);
            }
            const auto emptied = call("empty_trash", {{"dryRun", false}});
            if (swapped) {
                ASSERT_FALSE(emptied);
                EXPECT_EQ(emptied.error(),
                          "read Trash: the Trash folder no longer leads to the "
                          "folder its scan reached");
            } else {
                ASSERT_TRUE(emptied) << emptied.error();
                EXPECT_TRUE(fs::is_empty(disk / "Trash/files"));
                EXPECT_TRUE(fs::is_symlink(trash));
            }
            for (const char* kept : {"_cacache/index", "_logs/keep.log", "org/keep.jar"})
                EXPECT_EQ(fs::file_size(documents / kept), 7u) << kept;
            EXPECT_EQ(fs::file_size(victim_trash / "files/keep"), 7u);
            EXPECT_TRUE(fs::exists(victim_trash / "info/keep.trashinfo"));
            for (const fs::path& made :
                 {npm, repository.parent_path(), home_ / ".local", downloads_})
                fs::remove_all(made);
        }
    }
}

// What the page was shown of a place stays what its scan reached, whatever writes the results
// since without scanning it: Downloads swapped after the scan for a link to another folder (it
// was a real folder then, or a link to one that is itself swapped) is refused after a
// maintenance command refreshed a store, after a prune of a store's entries, and with results
// whose scan time lies in the future, as right after the swap.
TEST_F(Deletion, WritesOfTheResultsThatScanNothingFollowNoLinkSwappedInSinceTheScan) {
    testing::FakeShell shell("exit 0\n");
    testing::ScopedEnv env("SHELL", shell.path().string());
    const fs::path victim = home_ / "Documents";
    const fs::path pip = home_ / ".cache/pip";
    struct Case {
        const char* name;
        std::function<void()> between;
    };
    const std::vector<Case> cases = {
        {"right after the swap", [] {}},
        {"a maintenance run",
         [&] {
             const Json args = {
                 {"storeKind", "pip"}, {"commandId", "cache_purge"}, {"storePath", pip}};
             EXPECT_EQ(ok("run_maintenance_command", args)["exitCode"], 0);
         }},
        {"a prune of a store's entries",
         [&] {
             fs::remove_all(pip / "http");
             ok("prune_store_entries", {{"paths", {pip / "http"}}});
         }},
        {"a scan time in the future",
         [&] {
             auto store = stored().value();
             store.scanned_at = platform::now_unix_seconds() + 365 * 86400;
             ASSERT_TRUE(scan_cache::write_store(store));
             restart();
         }},
    };
    for (bool linked : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (linked ? ", Downloads a link" : ""));
            testing::TempDir disk;
            const fs::path folder = linked ? disk / "Downloads" : downloads_;
            testing::write_file(folder / "old.zip", 100);
            if (linked) fs::create_directory_symlink(folder, downloads_);
            testing::write_file(pip / "wheels/w.whl", 40);
            testing::write_file(pip / "http/h", 4);
            testing::write_file(victim / "thesis.pdf", 5000);
            testing::wait_until_changes_settle(folder);
            auto items = dev_stores::scan_roots(home_.path(), {}, std::nullopt).value();
            items.push_back(
                scanner::downloads::scan_downloads(home_.path(), std::nullopt).value().at(0));
            hold(items);
            fs::rename(folder, folder.string() + "-moved");
            fs::create_directory_symlink(victim, folder);
            c.between();
            for (const char* command : {"move_to_trash", "delete_permanently"}) {
                const Json reply = ok(command, {{"paths", {downloads_}}, {"dryRun", false}});
                const std::string refusal =
                    linked
                        ? std::string(cleaner::kPlaceElsewhereText) + downloads_.string()
                        : "Refused: the path goes through a symbolic link: " + downloads_.string();
                EXPECT_EQ(reply["failed"],
                          Json::array({Json::array({downloads_.string(), refusal})}));
                EXPECT_EQ(reply["bytesFreed"], 0);
            }
            EXPECT_EQ(fs::file_size(victim / "thesis.pdf"), 5000u);
            EXPECT_FALSE(fs::exists(trash_files_ / "thesis.pdf"));
            for (const fs::path& made : {downloads_, home_ / "Downloads-moved", home_ / ".cache",
                                         home_ / ".local", victim})
                fs::remove_all(made);
        }
    }
}

// After a restart the Downloads item is judged by when its measuring began, as before one: what
// changed before the scan goes, whatever the folder's own time says (a download made
// executable, an archive unpacked into a subfolder, a file written into one, a folder copied to
// another disk as `cp -a` copies it and linked back), and the bytes freed are what was shown.
TEST_F(Deletion, AfterARestartWhatChangedBeforeTheScanGoesAsShown) {
    const std::int64_t long_ago = 1'500'000'000;
    struct Case {
        const char* name;
        // Makes the folder at the path given; the home's Downloads is it, or a link to it.
        std::function<void(const fs::path&)> make;
        bool linked;
    };
    const std::vector<Case> cases = {
        {"a download made executable",
         [](const fs::path& folder) {
             testing::write_file(folder / "tool.bin", 1000);
             fs::permissions(folder / "tool.bin", fs::perms::owner_exec, fs::perm_options::add);
         },
         false},
        {"an archive unpacked into a subfolder",
         [](const fs::path& folder) {
             testing::write_file(folder / "src.tar", 500);
             testing::write_file(folder / "src/a.c", 300);
             testing::write_file(folder / "src/lib/b.c", 200);
         },
         false},
        {"a file written into a subfolder",
         [](const fs::path& folder) {
             testing::write_file(folder / "photos/old.jpg", 700);
             testing::write_file(folder / "photos/new.jpg", 300);
         },
         false},
        {"a folder copied to another disk and linked back",
         [](const fs::path& folder) {
             testing::write_file(folder / "a.iso", 600);
             testing::write_file(folder / "docs/b.pdf", 400);
         },
         true},
    };
    for (const Case& c : cases) {
        for (const char* command : {"move_to_trash", "delete_permanently"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + command);
            testing::TempDir disk;
            const fs::path folder = c.linked ? disk / "Downloads" : downloads_;
            c.make(folder);
            // The folder's own time as a copy keeps it: from long before its entries changed.
            testing::set_mtime(folder, long_ago);
            if (c.linked) fs::create_directory_symlink(folder, downloads_);
            testing::wait_until_changes_settle(folder);
            hold(scanner::downloads::scan_downloads(home_.path(), std::nullopt).value());
            const std::uint64_t shown = state_->items.lock()->at(0).size_bytes;
            ASSERT_EQ(state_->items.lock()->at(0).last_modified, long_ago);
            restart();

            const Json reply = ok(command, {{"paths", {downloads_}}, {"dryRun", false}});
            EXPECT_EQ(reply["succeeded"], Json({downloads_}));
            EXPECT_EQ(reply["failed"], Json::array());
            EXPECT_EQ(reply["bytesFreed"], shown);
            EXPECT_TRUE(fs::is_directory(folder) && fs::is_empty(folder));
            fs::remove_all(home_ / ".local");
            fs::remove_all(downloads_);
        }
    }
}

// A download that arrives after the scan is kept after a restart as before one, whatever the
// folder's own time (one in the future too), and the reply and the log say what went. With the
// results' `lastModified` null (or other than the recorded measuring's), nothing of the item is
// taken: it is measured again, and the next deletion takes what that measured.
TEST_F(Deletion, AfterARestartAnArrivalSinceTheScanIsKept) {
    for (const char* command : {"move_to_trash", "delete_permanently"}) {
        for (bool future : {false, true}) {
            SCOPED_TRACE(std::string(command) +
                         (future ? ", the folder's time in the future" : ""));
            testing::write_file(downloads_ / "old.zip", 100);
            testing::write_file(downloads_ / "notes.txt", 20);
            if (future) testing::set_mtime(downloads_, platform::now_unix_seconds() + 365 * 86400);
            testing::wait_until_changes_settle(downloads_);
            hold(scanner::downloads::scan_downloads(home_.path(), std::nullopt).value());
            testing::write_file(downloads_ / "new.iso", 4000);
            restart();
            Json reply = ok(command, {{"paths", {downloads_}}, {"dryRun", false}});
            EXPECT_EQ(reply["succeeded"], Json::array());
            EXPECT_EQ(reply["failed"],
                      Json::array({Json::array(
                          {downloads_.string(), "kept " + (downloads_ / "new.iso").string() +
                                                    ": new or changed since the scan"})}));
            EXPECT_EQ(reply["bytesFreed"], 120);
            EXPECT_EQ(fs::file_size(downloads_ / "new.iso"), 4000u);
            EXPECT_FALSE(fs::exists(downloads_ / "old.zip") ||
                         fs::exists(downloads_ / "notes.txt"));
            const auto line = log_lines().back();
            EXPECT_EQ(line["paths"], Json({downloads_})) << "partly emptied";
            EXPECT_EQ(line["bytes_freed"], 120);
            fs::remove_all(home_ / ".local");
            fs::remove_all(downloads_);
        }

        // The results' time of the folder gone: which measuring they show is not known.
        testing::write_file(downloads_ / "old.zip", 100);
        testing::wait_until_changes_settle(downloads_);
        hold(scanner::downloads::scan_downloads(home_.path(), std::nullopt).value());
        auto store = stored().value();
        store.items.at(0).last_modified.reset();
        ASSERT_TRUE(scan_cache::write_store(store));
        testing::write_file(downloads_ / "new.iso", 4000);
        restart();
        Json reply = ok(command, {{"paths", {downloads_}}, {"dryRun", false}});
        EXPECT_EQ(reply["failed"],
                  Json::array({Json::array({downloads_.string(), kMeasuredAgainText})}));
        EXPECT_EQ(reply["bytesFreed"], 0);
        EXPECT_TRUE(fs::exists(downloads_ / "old.zip") && fs::exists(downloads_ / "new.iso"));
        EXPECT_EQ(state_->items.lock()->at(0).size_bytes, 4100u) << "measured again";
        EXPECT_EQ(Json::parse(app_.desktop->events.named("scan_merged").back().payload)["category"],
                  "Downloads");
        reply = ok(command, {{"paths", {downloads_}}, {"dryRun", false}});
        EXPECT_EQ(reply["succeeded"], Json({downloads_}));
        EXPECT_EQ(reply["bytesFreed"], 4100);
        fs::remove_all(home_ / ".local");
        fs::remove_all(downloads_);
    }
}

// A record of the places that is missing, cannot be read or is damaged counts as none after a
// restart: no link the user made at a place is followed, and the Downloads item is measured
// again before anything of it is taken. A measuring time later than now counts as none too.
TEST_F(Deletion, AfterARestartWithNoUsableRecordNoLinkIsFollowedAndDownloadsIsMeasuredAgain) {
    const fs::path npm = home_ / ".npm";
    struct Case {
        const char* name;
        std::function<void(const fs::path& record)> spoil;
        // Whether the link at ~/.npm is still followed.
        bool follows_links;
    };
    const std::vector<Case> cases = {
        {"missing", [](const fs::path& record) { fs::remove(record); }, false},
        {"damaged", [](const fs::path& record) { testing::write_text(record, R"({"version":1,)"); },
         false},
        {"a folder in its place",
         [](const fs::path& record) {
             fs::remove(record);
             testing::make_dir(record);
         },
         false},
        {"a measuring time still to come",
         [](const fs::path& record) {
             auto held = places::parse_record(testing::read_text(record)).value();
             held.downloads->measured_at += 3'600'000'000'000;
             testing::write_text(record, places::record_text(held));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir disk;
        testing::write_file(downloads_ / "old.zip", 100);
        testing::write_file(disk / "npm/_cacache/index", 2000);
        fs::create_directory_symlink(disk / "npm", npm);
        testing::wait_until_changes_settle(downloads_);
        auto items = dev_stores::scan_roots(home_.path(), {}, std::nullopt).value();
        items.push_back(
            scanner::downloads::scan_downloads(home_.path(), std::nullopt).value().at(0));
        hold(items);
        c.spoil(place_record());
        restart();

        Json reply = ok("delete_permanently", {{"paths", {downloads_, npm}}, {"dryRun", false}});
        Json failed = Json::array({Json::array({downloads_.string(), kMeasuredAgainText})});
        if (!c.follows_links)
            failed.push_back(Json::array(
                {npm.string(), "Refused: the path goes through a symbolic link: " + npm.string()}));
        EXPECT_EQ(reply["failed"], failed);
        EXPECT_EQ(fs::exists(disk / "npm/_cacache/index"), !c.follows_links);
        EXPECT_TRUE(fs::exists(downloads_ / "old.zip"));
        reply = ok("delete_permanently", {{"paths", {downloads_}}, {"dryRun", false}});
        EXPECT_EQ(reply["succeeded"], Json({downloads_})) << "as measured again";
        EXPECT_EQ(reply["bytesFreed"], 100);
        fs::remove_all(home_ / ".brindle");
        fs::remove_all(downloads_);
        fs::remove(npm);
    }
}

// bytesFreed counts what this deletion itself took away: a path another deletion removed between
// the measuring and the removal adds nothing, however much it measured.
TEST_F(Deletion, APathThatFailedAddsNothingToTheBytesFreed) {
    const fs::path first = downloads_ / "first";
    const fs::path second = downloads_ / "second";
    for (const char* command : {"move_to_trash", "delete_permanently"}) {
        SCOPED_TRACE(command);
        testing::write_file(first / "f", 1000);
        testing::write_file(second / "f", 2000);
        hold({item_at("first", first), item_at("second", second)});
        bool taken = false;
        app_.desktop->watch_events([&](std::string_view name) {
            if (name != "delete_progress" || taken) return;
            taken = true;
            fs::remove_all(first);
            fs::remove_all(second);
        });
        const Json reply = ok(command, {{"paths", {first, second}}, {"dryRun", false}});
        app_.desktop->watch_events({});
        EXPECT_EQ(reply["succeeded"], Json::array());
        EXPECT_EQ(reply["failed"].size(), 2u);
        EXPECT_EQ(reply["bytesFreed"], 0);
        EXPECT_EQ(log_lines().back()["bytes_freed"], 0);
    }
}

// A folder and an item inside it, queued together in either order: both reported removed, the
// bytes counted once, no failure for the inner one that went with the outer.
TEST_F(Deletion, AnItemInsideAnotherOfTheRequestGoesWithItAndCountsOnce) {
    const fs::path cache = home_ / ".cache";
    const fs::path pip = cache / "pip";
    for (const char* command : {"move_to_trash", "delete_permanently"}) {
        for (bool inner_first : {false, true}) {
            SCOPED_TRACE(std::string(command) + (inner_first ? ", inner first" : ""));
            testing::write_file(pip / "wheel", 4000);
            testing::write_file(cache / "other", 1000);
            hold({item_at("cache", cache, models::Category::Dotfiles),
                  item_at("pip", pip, models::Category::SystemCache)});
            const Json asked = inner_first ? Json({pip, cache}) : Json({cache, pip});
            const Json reply = ok(command, {{"paths", asked}, {"dryRun", false}});
            EXPECT_EQ(reply["succeeded"], asked);
            EXPECT_EQ(reply["failed"], Json::array());
            EXPECT_EQ(reply["bytesFreed"], 5000);
            EXPECT_FALSE(fs::exists(cache));
            // A move leaves the Trash item that now holds them.
            const std::vector<std::string> left =
                std::string_view(command) == "move_to_trash"
                    ? std::vector<std::string>{(home_ / ".local/share/Trash").string()}
                    : std::vector<std::string>{};
            EXPECT_EQ(held_paths(), left);
            fs::remove_all(home_ / ".local");
        }
    }
}

// Downloads trusts no step of the wall clock between its measure and a deletion, either way: a
// clock an hour ahead at the scan and set right after it would stamp what arrives within that
// hour before the measure; one behind at the scan and set right would have every unchanged
// entry stamped after it; a new boot tells nothing of the clock before. The first deletion then
// takes nothing: Downloads is measured again, and the next deletion takes what that measured. A
// step known at start (a new boot) is measured again then, so that the first deletion goes as
// the list shows. The clock is stepped through its seam, never the machine's own.
TEST_F(Deletion, DownloadsTrustsNoStepOfTheWallClock) {
    constexpr std::int64_t kHour = 3'600'000'000'000;
    // Ahead by less than a test may wait, so that the measure's time has passed by the deletion.
    constexpr std::int64_t kAhead = 1'000'000'000;
    struct Case {
        const char* name;
        std::int64_t at_scan;
        std::optional<std::string> boot_after;
        // A download arrives after the clock was set.
        bool arrival;
        bool restart;
    };
    const std::vector<Case> cases = {
        {"ahead at the scan, set right after", kAhead, std::nullopt, true, false},
        {"behind at the scan, set right after", -kHour, std::nullopt, false, false},
        {"a new boot", 0, "another boot", true, false},
        {"a new boot, known at start", 0, "another boot", true, true},
    };
    for (const Case& c : cases) {
        for (const char* command : {"move_to_trash", "delete_permanently"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + command);
            platform::ScopedClockStep clock(c.at_scan);
            testing::write_file(downloads_ / "old.zip", 100);
            hold(scanner::downloads::scan_downloads(home_.path(), std::nullopt).value());
            const std::int64_t measured = platform::measure_clock_ns();
            clock.set(0, c.boot_after);
            if (c.arrival) testing::write_file(downloads_ / "new.iso", 4000);
            const std::uint64_t arrived = c.arrival ? 4100 : 100;
            // Until the measure's time has come, nothing of it would be trusted anyway.
            while (platform::measure_clock_ns() <= measured)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (c.restart) {
                start_again();
                EXPECT_EQ(downloads_shown(), arrived) << "measured again at start";
            } else {
                const Json refused = ok(command, {{"paths", {downloads_}}, {"dryRun", false}});
                EXPECT_EQ(refused["failed"],
                          Json::array({Json::array({downloads_.string(), kMeasuredAgainText})}));
                EXPECT_EQ(refused["bytesFreed"], 0);
                EXPECT_TRUE(fs::exists(downloads_ / "old.zip"));
                EXPECT_EQ(fs::exists(downloads_ / "new.iso"), c.arrival);
                EXPECT_EQ(downloads_shown(), arrived) << "measured again";
            }
            const Json reply = ok(command, {{"paths", {downloads_}}, {"dryRun", false}});
            EXPECT_EQ(reply["succeeded"], Json({downloads_}));
            EXPECT_EQ(reply["failed"], Json::array());
            EXPECT_EQ(reply["bytesFreed"], arrived);
            EXPECT_TRUE(fs::is_directory(downloads_) && fs::is_empty(downloads_));
            fs::remove_all(home_ / ".local");
        }
    }
}

// A file with several names in Downloads (`cp -a`, `ln`, some archives): one deletion takes the
// folder whole, every name counted as the listing counts it, though removing one name changes
// the status time of the others, before a restart or after it, and so does a deletion of the
// folder after one name went on its own; a real change to the file after the scan keeps all its
// names, the rest going.
TEST_F(Deletion, TheDownloadsItemTakesAFileOfSeveralNamesWhole) {
    enum class Then { Nothing, Restart, OneNameFirst, Changed };
    const std::vector<std::pair<const char*, Then>> cases = {
        {"as scanned", Then::Nothing},
        {"after a restart", Then::Restart},
        {"one name deleted first, then after a restart the folder", Then::OneNameFirst},
        {"the file changed since the scan", Then::Changed},
    };
    for (const auto& [name, then] : cases) {
        for (const char* command : {"move_to_trash", "delete_permanently"}) {
            SCOPED_TRACE(std::string(name) + ", " + command);
            testing::write_file(downloads_ / "a.bin", 1000);
            fs::create_hard_link(downloads_ / "a.bin", downloads_ / "b.bin");
            testing::make_dir(downloads_ / "sub");
            fs::create_hard_link(downloads_ / "a.bin", downloads_ / "sub/c.bin");
            testing::write_file(downloads_ / "other.txt", 10);
            hold(scanner::downloads::scan_downloads(home_.path(), std::nullopt).value());
            ASSERT_EQ(downloads_shown(), 3010u) << "each name as the listing counts it";
            std::uint64_t expected = 3010;
            if (then == Then::Restart) restart();
            if (then == Then::OneNameFirst) {
                const Json first =
                    ok(command, {{"paths", {downloads_ / "a.bin"}}, {"dryRun", false}});
                EXPECT_EQ(first["bytesFreed"], 1000);
                EXPECT_EQ(downloads_shown(), 2010u);
                restart();
                expected = 2010;
            }
            if (then == Then::Changed) {
                testing::write_text(downloads_ / "b.bin", "changed");
                const Json reply = ok(command, {{"paths", {downloads_}}, {"dryRun", false}});
                ASSERT_EQ(reply["failed"].size(), 1u) << reply.dump();
                const std::string error = reply["failed"][0][1];
                for (const char* kept : {"a.bin", "b.bin", "sub"})
                    EXPECT_NE(error.find((downloads_ / kept).string()), std::string::npos) << error;
                EXPECT_TRUE(error.ends_with(cleaner::kKeptReason)) << error;
                EXPECT_EQ(reply["bytesFreed"], 10);
                EXPECT_FALSE(fs::exists(downloads_ / "other.txt"));
                EXPECT_TRUE(fs::exists(downloads_ / "a.bin") && fs::exists(downloads_ / "b.bin") &&
                            fs::exists(downloads_ / "sub/c.bin"));
            } else {
                const Json reply = ok(command, {{"paths", {downloads_}}, {"dryRun", false}});
                EXPECT_EQ(reply["succeeded"], Json({downloads_}));
                EXPECT_EQ(reply["failed"], Json::array());
                EXPECT_EQ(reply["bytesFreed"], expected);
                EXPECT_TRUE(fs::is_directory(downloads_) && fs::is_empty(downloads_));
            }
            fs::remove_all(home_ / ".local");
            fs::remove_all(downloads_);
        }
    }
}

// A measure of Downloads taken again because when the item's was taken is not known is kept
// across a restart, whatever it found, so the refusal is never repeated: after the program ended
// between writing the results and the record of the places (the record of an older measure),
// and after a new boot.
TEST_F(Deletion, AMeasureTakenAgainIsKeptAcrossARestart) {
    struct Case {
        const char* name;
        std::function<void(platform::ScopedClockStep& clock)> spoil;
    };
    const std::vector<Case> cases = {
        {"the record of an older measure",
         [&](platform::ScopedClockStep&) {
             auto record = places::parse_record(testing::read_text(place_record())).value();
             record.downloads->size_bytes += 1;
             testing::write_text(place_record(), places::record_text(record));
             restart();
         }},
        {"a new boot", [](platform::ScopedClockStep& clock) { clock.set(0, "another boot"); }},
    };
    for (const Case& c : cases) {
        for (const char* command : {"move_to_trash", "delete_permanently"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + command);
            platform::ScopedClockStep clock;
            testing::write_file(downloads_ / "old.zip", 100);
            hold(scanner::downloads::scan_downloads(home_.path(), std::nullopt).value());
            c.spoil(clock);
            Json reply = ok(command, {{"paths", {downloads_}}, {"dryRun", false}});
            EXPECT_EQ(reply["failed"],
                      Json::array({Json::array({downloads_.string(), kMeasuredAgainText})}));
            EXPECT_EQ(downloads_shown(), 100u) << "the same as before";
            restart();
            reply = ok(command, {{"paths", {downloads_}}, {"dryRun", false}});
            EXPECT_EQ(reply["succeeded"], Json({downloads_}));
            EXPECT_EQ(reply["bytesFreed"], 100);
            fs::remove_all(home_ / ".local");
        }
    }
}

// A symbolic link in Downloads counts as the listing counts it: nothing towards the Downloads
// item, which a measure of the folder makes, its own length as an entry of the folder's files,
// so that the bytes freed are what was shown either way.
TEST_F(Deletion, ALinkInDownloadsCountsAsTheListingCountedIt) {
    for (const char* command : {"move_to_trash", "delete_permanently"}) {
        SCOPED_TRACE(command);
        testing::write_file(downloads_ / "big.iso", 30'000);
        fs::create_symlink("/usr/share/doc", downloads_ / "docs");
        testing::make_dir(downloads_ / "sub");
        fs::create_symlink("../big.iso", downloads_ / "sub/shortcut");
        fs::create_symlink("big.iso", downloads_ / "alone");
        hold(scanner::downloads::scan_downloads(home_.path(), std::nullopt).value());
        ASSERT_EQ(downloads_shown(), 30'000u);
        const Json page = ok("list_folder_files", {{"path", downloads_}, {"offset", 0}});
        std::uint64_t listed = 0;
        for (const auto& file : page["entries"])
            if (file["name"] == "alone") listed = file["sizeBytes"];
        EXPECT_EQ(listed, 7u);
        Json reply = ok(command, {{"paths", {downloads_ / "alone"}}, {"dryRun", false}});
        EXPECT_EQ(reply["bytesFreed"], listed);
        reply = ok(command, {{"paths", {downloads_}}, {"dryRun", false}});
        EXPECT_EQ(reply["succeeded"], Json({downloads_}));
        EXPECT_EQ(reply["bytesFreed"], 30'000);
        EXPECT_TRUE(fs::is_empty(downloads_));
        fs::remove_all(home_ / ".local");
    }
}

// A place its scan reached through a link (a store's folder, the Downloads folder, the Trash on
// another disk and linked back) is the folder its file system names, whatever numbers it has:
// a folder that took the scanned one's inode number after it was removed, or the top of another
// disk plugged in at the same place (the same device number and inode), is refused naming the
// place, nothing touched, and a scan of the place's category is queued, as for a place whose link
// now leads nowhere (its disk unplugged) or round in a loop, whose link stays; the same disk at
// another port (another device number) is the same folder, and goes as listed. A store's item,
// the Downloads item, a move to the Trash and Empty Trash alike. The file systems' answers are
// told here, so that every machine runs this; the disks themselves where a test may mount them
// (`APlaceOnAnotherDiskIsTheFolderItsScanReached`).
TEST_F(Deletion, APlaceIsTheFolderItsFileSystemNamesWhateverItsNumbers) {
    const platform::PlaceIdentity disk_top{"uuid:" + std::string(32, 'a'), 2, 0,
                                           1'700'000'000'000'000'000};
    enum class Then {
        InodeHandedOutAgain,
        AnotherDiskThere,
        TheDiskAtAnotherPort,
        Unplugged,
        Loop
    };
    const std::vector<std::pair<const char*, Then>> changes = {
        {"an inode handed out again", Then::InodeHandedOutAgain},
        {"another disk at the same place", Then::AnotherDiskThere},
        {"the same disk at another port", Then::TheDiskAtAnotherPort},
        {"its disk unplugged", Then::Unplugged},
        {"links round in a loop", Then::Loop},
    };
    for (const LinkedPlace& place : linked_places()) {
        for (const auto& [change, then] : changes) {
            SCOPED_TRACE(std::string(place.name) + ", " + change);
            testing::TempDir disk;
            testing::TellIdentities identities;
            fs::path folder = disk / "top";
            place.fill(folder);
            // The same disk as another port shows it, its stamps as they were.
            fs::copy(folder, disk / "at-another-port", fs::copy_options::recursive);
            testing::make_dir(place.link.parent_path());
            fs::create_directory_symlink(folder, place.link);
            identities.tell(folder, disk_top);
            place.scan();
            const auto before = files_in(folder);
            (void)coordinator_->queue.take();

            switch (then) {
                case Then::InodeHandedOutAgain:
                    identities.tell(folder, {disk_top.file_system, disk_top.inode, 1,
                                             *disk_top.born_ns + 1'000'000'000});
                    expect_refused(place, cleaner::kPlaceElsewhereText);
                    break;
                case Then::AnotherDiskThere:
                    identities.tell(folder, {"uuid:" + std::string(32, 'b'), disk_top.inode,
                                             disk_top.generation, disk_top.born_ns});
                    expect_refused(place, cleaner::kPlaceElsewhereText);
                    break;
                case Then::TheDiskAtAnotherPort: {
                    fs::remove(place.link);
                    folder = disk / "at-another-port";
                    fs::create_directory_symlink(folder, place.link);
                    identities.tell(folder, disk_top);
                    const auto reply = place.remove();
                    ASSERT_TRUE(reply) << reply.error();
                    place.went(Json::parse(*reply), folder);
                    EXPECT_TRUE(fs::is_symlink(place.link));
                    EXPECT_EQ(coordinator_->queue.take().categories, std::set<models::Category>{});
                    break;
                }
                case Then::Unplugged:
                    fs::rename(folder, disk / "unplugged");
                    expect_refused(place, cleaner::kPlaceNowhereText);
                    folder = disk / "unplugged";
                    break;
                case Then::Loop:
                    fs::remove(place.link);
                    fs::create_directory_symlink(place.link.string() + "-loop", place.link);
                    fs::create_directory_symlink(place.link, place.link.string() + "-loop");
                    expect_refused(place, cleaner::kPlaceLoopText);
                    fs::remove(place.link.string() + "-loop");
                    break;
            }
            if (then != Then::TheDiskAtAnotherPort) {
                EXPECT_EQ(files_in(folder), before);
            }
            fs::remove(place.link);
            for (const char* made : {".local", "Documents"}) fs::remove_all(home_ / made);
        }
    }
}

// The same on real disks, where this machine lets a test mount them (else skipped): ext4 images
// on loop devices, and tmpfs. On ext4 a removed folder's inode number goes to the next folder
// made, and another disk attached to the same loop device has the same device number and its top
// folder the same inode (2), yet both are another folder than the one scanned; the same image
// unmounted and attached to another loop device is the same folder. A tmpfs mounted again
// holds none of what the scanned one held, and is another folder too.
TEST_F(Deletion, APlaceOnAnotherDiskIsTheFolderItsScanReached) {
    const std::vector<LinkedPlace> ways = linked_places();
    const auto way = [&](std::string_view name) {
        return *std::ranges::find(ways, name, &LinkedPlace::name);
    };
    testing::TempDir where;
    const fs::path disk_a = where / "a.img";
    const fs::path disk_b = where / "b.img";
    const fs::path at = where / "media/disk";
    const auto ran = testing::with_own_mounts([&]() -> bool {
        // Fresh images, so that the inodes go as on a new disk; false, saying why, when refused.
        const auto made = [&] {
            for (const fs::path& image : {disk_a, disk_b}) {
                if (auto made = testing::make_ext4_image(image); !made) {
                    std::printf("no disk image: %s\n", made.error().c_str());
                    return false;
                }
            }
            return true;
        };
        const auto mount = [&](testing::LoopDevice& device,
                               const fs::path& image) -> std::optional<testing::Mounted> {
            if (auto attached = device.attach(image); !attached) {
                std::printf("%s\n", attached.error().c_str());
                return std::nullopt;
            }
            auto mounted = testing::Mounted::mount(device.node(), at, "ext4");
            if (!mounted) {
                std::printf("%s\n", mounted.error().c_str());
                return std::nullopt;
            }
            return std::move(*mounted);
        };
        const auto numbers = [](const fs::path& folder) {
            struct stat st {};
            EXPECT_EQ(::stat(folder.c_str(), &st), 0) << folder;
            return platform::FolderIdentity{st.st_dev, st.st_ino};
        };
        auto loop = testing::LoopDevice::open_free();
        if (!loop) {
            std::printf("no loop device: %s\n", loop.error().c_str());
            return false;
        }

        for (const char* name : {"a store's folder", "a move to the Trash", "Empty Trash"}) {
            SCOPED_TRACE(std::string(name) + ", an inode handed out again");
            const LinkedPlace place = way(name);
            if (!made()) return false;
            auto mounted = mount(*loop, disk_a);
            if (!mounted) return false;
            place.fill(at / "scanned");
            testing::make_dir(place.link.parent_path());
            fs::create_directory_symlink(at / "scanned", place.link);
            place.scan();
            (void)coordinator_->queue.take();
            const auto scanned = numbers(at / "scanned");
            fs::remove_all(at / "scanned");
            testing::write_file(at / "thesis/files/chapter.tex", 500);
            EXPECT_EQ(numbers(at / "thesis"), scanned) << "the inode number is handed out again";
            fs::remove(place.link);
            fs::create_directory_symlink(at / "thesis", place.link);
            expect_refused(place, cleaner::kPlaceElsewhereText);
            EXPECT_EQ(files_in(at / "thesis"),
                      (std::map<std::string, std::uintmax_t>{{"files/chapter.tex", 500}}));
            fs::remove(place.link);
            for (const char* made_here : {".local", "Documents"}) fs::remove_all(home_ / made_here);
        }

        for (const char* name : {"a store's folder", "the Downloads folder"}) {
            for (bool same_disk : {false, true}) {
                SCOPED_TRACE(std::string(name) + (same_disk ? ", the same disk at another port"
                                                            : ", another disk at the same place"));
                const LinkedPlace place = way(name);
                if (!made()) return false;
                // What disk B holds is older than the scan.
                auto mounted = mount(*loop, disk_b);
                if (!mounted) return false;
                testing::write_file(at / "photos/holiday.jpg", 123'470);
                mounted->unmount();
                mounted = mount(*loop, disk_a);
                if (!mounted) return false;
                place.fill(at);
                fs::create_directory_symlink(at, place.link);
                place.scan();
                (void)coordinator_->queue.take();
                const auto scanned = numbers(at);
                mounted->unmount();
                // Disk B takes the loop device disk A had, and A, when it is plugged in again,
                // another one.
                std::optional<testing::LoopDevice> other_port;
                if (same_disk) {
                    if (!loop->attach(disk_b)) return false;
                    auto free = testing::LoopDevice::open_free();
                    if (!free) return false;
                    other_port.emplace(std::move(*free));
                    mounted = mount(*other_port, disk_a);
                } else {
                    mounted = mount(*loop, disk_b);
                }
                if (!mounted) return false;
                if (same_disk) {
                    EXPECT_NE(numbers(at).first, scanned.first) << "another device number";
                    const auto reply = place.remove();
                    EXPECT_TRUE(reply) << reply.error();
                    if (reply) place.went(Json::parse(*reply), at);
                    EXPECT_EQ(coordinator_->queue.take().categories, std::set<models::Category>{});
                } else {
                    EXPECT_EQ(numbers(at), scanned) << "the same device number and inode";
                    expect_refused(place, cleaner::kPlaceElsewhereText);
                    EXPECT_EQ(
                        files_in(at),
                        (std::map<std::string, std::uintmax_t>{{"photos/holiday.jpg", 123'470}}));
                }
                fs::remove(place.link);
            }
        }

        SCOPED_TRACE("a store's folder on a tmpfs mounted again");
        const LinkedPlace place = way("a store's folder");
        for (int mounting = 0; mounting < 2; ++mounting) {
            auto mounted = testing::Mounted::mount("tmpfs", at, "tmpfs");
            if (!mounted) return false;
            place.fill(at);
            if (mounting == 0) {
                fs::create_directory_symlink(at, place.link);
                place.scan();
                (void)coordinator_->queue.take();
            } else {
                expect_refused(place, cleaner::kPlaceElsewhereText);
                EXPECT_TRUE(fs::exists(at / "_cacache/index"));
            }
        }
        fs::remove(place.link);
        return true;
    });
    if (ran == testing::OwnMounts::NotAllowed)
        GTEST_SKIP()
            << "this machine lets no test mount a disk (why above); the same cases run "
               "on told identities in APlaceIsTheFolderItsFileSystemNamesWhateverItsNumbers";
}

TEST_F(Deletion, ArgumentErrorsRunNothing) {
    const fs::path victim = downloads_ / "v.iso";
    testing::write_file(victim, 9);
    auto reply = call("move_to_trash", {{"paths", {victim}}});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "command move_to_trash: argument dryRun: missing required value");
    reply = call("empty_trash", Json::object());
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "command empty_trash: argument dryRun: missing required value");
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_TRUE(app_.desktop->events.events().empty());
}

}  // namespace
}  // namespace brindle::commands
