/*
 * Tests the scan results file on its own, and the record of places written beside it.
 * hydrate_state fills a state from the file. A missing or damaged file gives success with nothing
 * loaded, a folder or FIFO in its place gives an error, and a good file is taken as stored.
 * write_store is checked for its exact text, its round trip through parse_store and the step each
 * failure names. The last test follows the places record through persist_scan, prune_items and
 * hydrate_state.
 */
#include "scan_cache/store.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/json.hpp"
#include "places/places.hpp"
#include "scan_cache/scan_cache.hpp"
#include "support/temp_home.hpp"

namespace brindle::scan_cache {
namespace {

namespace fs = std::filesystem;

// Every item here is a Dotfiles item of size 10 with a fixed name.
models::ScanItem item(std::string id, std::string path) {
    models::ScanItem out;
    out.id = std::move(id);
    out.category = models::Category::Dotfiles;
    out.name = "n";
    out.path = std::move(path);
    out.size_bytes = 10;
    return out;
}

// The item's text as the store writes it, used to build file contents by hand.
std::string item_json(const models::ScanItem& scan_item) { return models::to_json(scan_item); }

TEST(HydrateState, DamagedFilesLeaveTheStateEmptyAndTheFileAlone) {
    const std::string one_item = item_json(item("a", "/x"));
    std::string null_children = one_item;
    // 19 is the length of `"hasChildren":false`, so the key and its value are swapped whole for a
    // null.
    null_children.replace(null_children.find("\"hasChildren\":false"), 19, "\"hasChildren\":null");
    const std::string summary = R"({"totalItems":1,"totalBytes":10,"categories":[]})";
    struct Case {
        const char* what;
        std::optional<std::string> content;
    };
    // Each case spoils one thing: a cut-off document, version 1, a null where a boolean belongs,
    // no summary, a byte that is not UTF-8, nesting a million levels deep, or a NUL with more text
    // after it.
    const std::vector<Case> cases = {
        {"missing", std::nullopt},
        {"syntax error", R"({"version":2,"scannedAt":5,"items":[)"},
        {"version 1",
         R"({"version":1,"scannedAt":5,"items":[)" + one_item + R"(],"summary":)" + summary + "}"},
        {"hasChildren null", R"({"version":2,"scannedAt":5,"items":[)" + null_children +
                                 R"(],"summary":)" + summary + "}"},
        {"summary missing", R"({"version":2,"scannedAt":5,"items":[]})"},
        {"not UTF-8",
         "{\"version\":2,\"scannedAt\":5,\"items\":[],\"x\":\"\xff\",\"summary\":" + summary + "}"},
        {"a million levels deep", R"({"version":2,"scannedAt":5,"x":)" +
                                      std::string(1'000'000, '[') + std::string(1'000'000, ']') +
                                      R"(,"items":[],"summary":)" + summary + "}"},
        {"bytes after a NUL",
         R"({"version":2,"scannedAt":5,"items":[],"summary":)" + summary + std::string("}\0{}", 4)},
    };
    for (const Case& c : cases) {
        // A fresh home for each case, so no case sees another case's file.
        testing::TempHome home;
        const fs::path file = home / ".brindle" / std::string(kStoreFileName);
        if (c.content) testing::write_text(file, *c.content);
        AppScanState state;
        const auto loaded = hydrate_state(state);
        // Damage is not an error. The call succeeds and reports through its value that nothing was
        // loaded.
        ASSERT_TRUE(loaded) << c.what;
        EXPECT_FALSE(*loaded) << c.what;
        EXPECT_EQ(snapshot(state), std::nullopt) << c.what;
        EXPECT_TRUE(state.items.lock()->empty()) << c.what;
        if (c.content) {
            // The damaged file is left byte for byte as it was.
            EXPECT_EQ(testing::read_text(file), *c.content) << c.what;
        }
    }
}

TEST(HydrateState, TakesItemsSummaryAndTimeAsStoredInAnyKeyOrder) {
    testing::TempHome home;
    const models::ScanItem stored = item("a", "/x");
    // The stored summary does not match the item on purpose: it is used unchanged.
    const std::string summary = R"({"totalItems":7,"totalBytes":70,"categories":[]})";
    // The unknown "extra" key with nested values is skipped. The keys also come in an order unlike
    // the one write_store uses.
    testing::write_text(home / ".ambervale" / std::string(kStoreFileName),
                        R"({"extra":[1,{"k":null}],"summary":)" + summary + R"(,"items":[)" +
                            item_json(stored) + R"(],"scannedAt":1234,"version":2})");
    AppScanState state;
    const auto loaded = hydrate_state(state);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(*loaded);
    const auto cached = snapshot(state);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->scanned_at, 1234);
    EXPECT_EQ(cached->items, std::vector{stored});
    // 7 and 70 come from the stored summary, while the one item has size 10.
    EXPECT_EQ(cached->summary.total_items, 7u);
    EXPECT_EQ(cached->summary.total_bytes, 70u);
}

TEST(HydrateState, AFolderOrAFifoInPlaceOfTheFileIsAReadError) {
    testing::TempHome home;
    const auto file = home / ".brindle" / std::string(kStoreFileName);
    // A folder made at the file's path.
    testing::make_dir(file);
    AppScanState state;
    const auto result = hydrate_state(state);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "read scan cache: Is a directory");
    // A read error leaves the state empty, just as a damaged file does.
    EXPECT_EQ(snapshot(state), std::nullopt);

    // A FIFO fails at once rather than waiting for a writer.
    std::filesystem::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_EQ(hydrate_state(state).error(), "read scan cache: Not a regular file");
    EXPECT_EQ(snapshot(state), std::nullopt);
}

TEST(WriteStore, CompactKeysInOrderAndNoNewline) {
    testing::TempHome home;
    ScanCacheStore store;
    // A negative time is written and read back as it is.
    store.scanned_at = -3;
    store.items = {item("a", "/x")};
    // Only total_items is set, so the written summary has totalBytes 0 and no categories.
    store.summary.total_items = 1;
    ASSERT_TRUE(write_store(store));
    const std::string text = testing::read_text(home / ".brindle" / std::string(kStoreFileName));
    EXPECT_EQ(text, R"({"version":2,"scannedAt":-3,"items":[)" + item_json(store.items[0]) +
                        R"(],"summary":{"totalItems":1,"totalBytes":0,"categories":[]}})");
    // Parsing the written text gives back the same store.
    EXPECT_EQ(parse_store(text), store);
}

TEST(WriteStore, FailuresNameTheirStep) {
    struct Case {
        const char* what;
        fs::path blocker;  // relative to the home
        bool as_folder;    // else a file
        std::string error;
    };
    // A file named ".brindle" stops the folder from being made; a folder at the store path stops
    // the write.
    const std::vector<Case> cases = {
        {"data directory is a file", ".brindle", false, "create cache dir: Not a directory"},
        {"results file is a folder", fs::path(".brindle") / std::string(kStoreFileName), true,
         "write scan cache: Is a directory"},
    };
    for (const Case& c : cases) {
        testing::TempHome home;
        if (c.as_folder)
            testing::make_dir(home / c.blocker);
        else
            testing::write_text(home / c.blocker, "x");
        // An empty store is enough, since each case fails before the content matters.
        const auto written = write_store(ScanCacheStore{});
        ASSERT_FALSE(written) << c.what;
        EXPECT_EQ(written.error(), c.error) << c.what;
    }
}

// The record of the places goes beside the results whenever they are written, holding what the
// scans recorded, so a write that scans nothing writes it as it was; a start reads it back, and
// one that is missing, damaged or not a file reads as none.
TEST(PlaceRecordFile, IsWrittenWithTheResultsAndReadAtStart) {
    testing::TempHome home;
    testing::TempDir disk;
    testing::make_dir(disk / "npm");
    fs::create_directory_symlink(disk / "npm", home / ".npm");
    // Records the identity of what the link .npm reaches, the folder disk/npm, which reached then
    // returns.
    places::Visit(home.path(), home / ".npm").note();
    const auto identity = places::reached((home / ".npm").native());
    ASSERT_TRUE(identity);

    AppScanState state;
    ASSERT_TRUE(persist_scan(state, {item("a", (home / "x").string())}, {}));
    const fs::path file = home / ".brindle" / std::string(places::kRecordFileName);
    const std::string written = testing::read_text(file);
    // Writes an optional number as its digits or as null, the way the record writes generation and
    // bornAt.
    const auto number = [](const auto& value) {
        return value ? std::to_string(*value) : std::string("null");
    };
    EXPECT_EQ(written, R"({"version":2,"places":[{"path":")" + (home / ".npm").string() +
                           R"(","fileSystem":")" + identity->file_system + R"(","inode":)" +
                           std::to_string(identity->inode) + R"(,"generation":)" +
                           number(identity->generation) + R"(,"bornAt":)" +
                           number(identity->born_ns) + R"(}],"downloads":null})");
    // Swapped since, and not scanned again: what the scan reached stays recorded.
    fs::remove(home / ".npm");
    fs::create_directory_symlink(home.path(), home / ".npm");
    // Pruning writes the results again without scanning. The record comes out byte for byte as
    // before, although .npm now points at the home.
    ASSERT_TRUE(prune_items(state, std::vector<std::string>{(home / "x").string()}, {}));
    EXPECT_EQ(testing::read_text(file), written);

    // Clears the record in memory, so the identity checked next can only come from the file.
    places::replace(std::nullopt);
    AppScanState started;
    ASSERT_TRUE(hydrate_state(started));
    EXPECT_EQ(places::reached((home / ".npm").native()), identity);

    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    const std::vector<Case> cases = {
        {"missing", [&] { fs::remove(file); }},
        {"damaged", [&] { testing::write_text(file, written.substr(0, written.size() - 1)); }},
        {"another version",
         [&] { testing::write_text(file, R"({"version":1,"places":[],"downloads":null})"); }},
        {"a folder",
         [&] {
             fs::remove(file);
             testing::make_dir(file);
         }},
    };
    for (const Case& c : cases) {
        testing::write_text(file, written);
        // Puts the record back in memory before each spoil, so a none afterwards shows that
        // hydrate_state replaced it.
        places::replace(places::parse_record(written));
        c.spoil();
        // Unlike a folder at the results path, a folder at the record path is no error; the start
        // still succeeds.
        ASSERT_TRUE(hydrate_state(started)) << c.name;
        EXPECT_EQ(places::reached((home / ".npm").native()), std::nullopt) << c.name;
        // remove_all also clears the folder left by the last case.
        fs::remove_all(file);
    }
}

}  // namespace
}  // namespace brindle::scan_cache
