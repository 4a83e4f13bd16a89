#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "dev_stores/cache.hpp"
#include "models/json.hpp"
#include "support/child.hpp"
#include "support/store_run.hpp"
#include "support/temp_home.hpp"

namespace brindle::dev_stores::cache {
namespace {

namespace fs = std::filesystem;
using models::StoreKind;
using testing::entry_paths;

models::StoreEntry entry(const std::string& path) {
    models::StoreEntry e;
    e.id = "id:" + path;
    e.name = fs::path(path).filename().string();
    e.path = path;
    e.size_bytes = 10;
    e.verdict = models::Verdict::Remove;
    e.reason = "old";
    return e;
}

models::StoreEntriesResult result_of(const std::vector<std::string>& paths, bool truncated = false,
                                     std::uint64_t hidden_remove = 0) {
    models::StoreEntriesResult result;
    for (const auto& path : paths) result.entries.push_back(entry(path));
    result.truncated = truncated;
    result.hidden_remove = hidden_remove;
    return result;
}

std::vector<std::string> sorted(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

class StoreCache : public ::testing::Test {
  protected:
    fs::path dir() const { return home_ / ".brindle" / "dev-stores"; }
    fs::path npm_file() const { return dir() / "npm.json"; }
    fs::path folders_file() const { return dir() / "folders.json"; }

    std::vector<std::string> folder_keys() {
        auto keys = cached_folder_paths();
        EXPECT_TRUE(keys) << keys.error();
        return keys ? sorted(*keys) : std::vector<std::string>{};
    }

    testing::TempHome home_;
};

std::string deep_array(std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

// A RootCache as written, with one entry at `path`.
std::string root_json(const std::string& path, const std::string& extra = "") {
    return R"({"scannedAt":1,"entries":[)" + models::to_json(entry(path)) + "]" + extra + "}";
}

TEST_F(StoreCache, NothingIsCreatedByReadsAndTheFirstSaveWritesTheCompactForm) {
    EXPECT_EQ(kind_path(StoreKind::Npm).value(), npm_file());
    EXPECT_EQ(folders_path().value(), folders_file());
    EXPECT_EQ(load_result(StoreKind::Npm, "/r").value(), std::nullopt);
    EXPECT_EQ(load_folder("/f").value(), std::nullopt);
    EXPECT_TRUE(folder_keys().empty());
    EXPECT_FALSE(fs::exists(home_ / ".brindle"));

    ASSERT_TRUE(save_result(StoreKind::Npm, "/r", result_of({"/r/a"}, true, 3)));
    const std::string text = testing::read_text(npm_file());
    const std::string prefix = R"({"version":4,"roots":{"/r":{"scannedAt":)";
    ASSERT_TRUE(text.starts_with(prefix)) << text;
    EXPECT_TRUE(text.ends_with(R"(,"entries":[)" + models::to_json(entry("/r/a")) +
                               R"(],"truncated":true,"hiddenRemove":3}}})"))
        << text;
    EXPECT_EQ(load_result(StoreKind::Npm, "/r").value(), result_of({"/r/a"}, true, 3));
    // Other kinds have files of their own.
    EXPECT_EQ(load_result(StoreKind::Pnpm, "/r").value(), std::nullopt);
}

TEST_F(StoreCache, AWrittenKindFileReadsBackWhole) {
    KindCache cache;
    cache.roots["/a"] = RootCache{7, {entry("/a/x")}, true, 3};
    cache.roots["/b\\c"] = RootCache{8, {}, false, 0};
    ASSERT_TRUE(write_kind(StoreKind::Pnpm, cache));
    auto read = read_kind(StoreKind::Pnpm);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, cache);
    EXPECT_TRUE(fs::exists(dir() / "pnpm.json"));
}

TEST_F(StoreCache, TheLegacyDataDirectoryIsUsedWhenOnlyItExists) {
    testing::make_dir(home_ / ".ambervale");
    ASSERT_TRUE(save_folder("/f", {}));
    EXPECT_TRUE(fs::exists(home_ / ".ambervale" / "dev-stores" / "folders.json"));
    EXPECT_FALSE(fs::exists(home_ / ".brindle"));
}

TEST_F(StoreCache, KindFilesReadAsWrittenOrAsEmpty) {
    struct Case {
        const char* what;
        std::string text;
        std::optional<models::StoreEntriesResult> loaded;
    };
    const Case cases[] = {
        {"saved long ago, optional keys absent",
         R"({"version":4,"roots":{"/r":)" + root_json("/r/a") + "}}", result_of({"/r/a"})},
        {"white space after the object",
         R"({"version":4,"roots":{"/r":)" + root_json("/r/a", R"(,"truncated":true)") + "}} \n",
         result_of({"/r/a"}, true)},
        {"a root key given twice keeps the last",
         R"({"version":4,"roots":{"/r":)" + root_json("/r/old") + R"(,"/r":)" +
             root_json("/r/new", R"(,"hiddenRemove":2)") + "}}",
         result_of({"/r/new"}, false, 2)},
        {"version 3", R"({"version":3,"roots":{"/r":)" + root_json("/r/a") + "}}", std::nullopt},
        {"no scannedAt", R"({"version":4,"roots":{"/r":{"entries":[]}}})", std::nullopt},
        {"a record key given twice",
         R"({"version":4,"roots":{"/r":)" + root_json("/r/a", R"(,"scannedAt":2)") + "}}",
         std::nullopt},
        {"truncated null",
         R"({"version":4,"roots":{"/r":)" + root_json("/r/a", R"(,"truncated":null)") + "}}",
         std::nullopt},
        {"text after the object", R"({"version":4,"roots":{"/r":)" + root_json("/r/a") + "}}x",
         std::nullopt},
        {"bytes that are not UTF-8 in a skipped key",
         R"({"version":4,"note":")" + std::string("\xff") + R"(","roots":{"/r":)" +
             root_json("/r/a") + "}}",
         std::nullopt},
        {"a cut write", R"({"version":4,"roots":{"/r":{"scannedAt":1,"entr)", std::nullopt},
        {"a million levels deep",
         R"({"version":4,"roots":{"/r":)" + root_json("/r/a", R"(,"x":)" + deep_array(1'000'000)) +
             "}}",
         std::nullopt},
        {"bytes after a NUL",
         R"({"version":4,"roots":{"/r":)" + root_json("/r/a") + "}}" + std::string("\0{}", 3),
         std::nullopt},
        {"an undeclared key given twice",
         R"({"version":4,"x":1,"roots":{"/r":)" + root_json("/r/a") + R"(},"x":1})", std::nullopt},
    };
    for (const Case& c : cases) {
        testing::write_text(npm_file(), c.text);
        auto loaded = load_result(StoreKind::Npm, "/r");
        ASSERT_TRUE(loaded) << c.what << ": " << loaded.error();
        EXPECT_EQ(*loaded, c.loaded) << c.what;
    }
}

TEST_F(StoreCache, AnUnreadableFileIsRebuiltWithTheNextSaveAlone) {
    for (const std::string& text : {R"({"version":3,"roots":{"/old":)" + root_json("/old/a") + "}}",
                                    std::string("{\"version\":4,\"roots\":{\"/old\":\xc3")}) {
        testing::write_text(npm_file(), text);
        ASSERT_TRUE(save_result(StoreKind::Npm, "/new", result_of({"/new/a"})));
        auto cache = read_kind(StoreKind::Npm);
        ASSERT_TRUE(cache) << cache.error();
        EXPECT_EQ(cache->version, 4u);
        ASSERT_EQ(cache->roots.size(), 1u);
        EXPECT_EQ(cache->roots.at("/new").entries, result_of({"/new/a"}).entries);
    }
}

TEST_F(StoreCache, FolderFilesReadAsWrittenOrAsEmpty) {
    const std::string listing = R"({"folders":[{"name":"a","path":"/f/a","sizeBytes":1}]})";
    const std::string twice =
        R"({"version":4,"folders":{"/f":{"scannedAt":1,"listing":{"folders":[]}},)"
        R"("/f":{"scannedAt":1,"listing":)" +
        listing + "}}}";
    testing::write_text(folders_file(), twice);
    auto loaded = load_folder("/f");
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_EQ((*loaded)->folders.size(), 1u);
    EXPECT_EQ((*loaded)->files, std::nullopt);

    testing::write_text(folders_file(),
                        R"({"version":4,"folders":{"/f":{"listing":)" + listing + "}}}");
    EXPECT_EQ(load_folder("/f").value(), std::nullopt);
}

TEST_F(StoreCache, RemovePathsDropsTheDeletedPathsAndWhatLiesUnderThem) {
    ASSERT_TRUE(save_result(StoreKind::Npm, "/a",
                            result_of({"/a", "/a/b", "/a/bc", "/a/b/c", "/a/d"}, true, 7)));
    ASSERT_TRUE(save_result(StoreKind::Npm, "/other", result_of({"/a/b"})));
    const std::int64_t saved_at = read_kind(StoreKind::Npm).value().roots.at("/a").scanned_at;
    for (const char* key : {"/a", "/a/b", "/a/b/c", "/a/bc", "/x"})
        ASSERT_TRUE(save_folder(key, {}));

    const std::vector<std::string> deleted = {"/a/b", "/a/d"};
    auto remaining = remove_paths(StoreKind::Npm, "/a", deleted);
    ASSERT_TRUE(remaining) << remaining.error();
    EXPECT_EQ(entry_paths(*remaining), (std::vector<std::string>{"/a", "/a/bc"}));

    const KindCache cache = read_kind(StoreKind::Npm).value();
    const RootCache& root = cache.roots.at("/a");
    EXPECT_EQ(entry_paths(root.entries), entry_paths(*remaining));
    EXPECT_EQ(root.scanned_at, saved_at);
    EXPECT_TRUE(root.truncated);
    EXPECT_EQ(root.hidden_remove, 7u);
    EXPECT_EQ(entry_paths(cache.roots.at("/other").entries), (std::vector<std::string>{"/a/b"}));
    EXPECT_EQ(folder_keys(), (std::vector<std::string>{"/a/bc", "/x"}));
}

TEST_F(StoreCache, RemovePathsForARootNotCachedWritesNothing) {
    ASSERT_TRUE(save_result(StoreKind::Npm, "/a", result_of({"/a/b"})));
    const std::string before = testing::read_text(npm_file());
    const std::vector<std::string> deleted = {"/a/b"};
    EXPECT_EQ(remove_paths(StoreKind::Npm, "/a/", deleted).value(),
              std::vector<models::StoreEntry>{});
    EXPECT_EQ(testing::read_text(npm_file()), before);
    EXPECT_FALSE(fs::exists(folders_file()));
}

TEST_F(StoreCache, InvalidatingDropsKeysAtUnderAndAboveAPath) {
    for (const char* key : {"/a", "/a/b", "/a/b/c", "/a/bc", "/x", "/a/b/"}) {
        ASSERT_TRUE(save_folder(key, {}));
    }
    const std::vector<std::string> paths = {"/a/b"};
    ASSERT_TRUE(invalidate_folders_for(paths));
    // "/a/b/" lies under "/a/b" as text ("/a/b" followed by "/").
    EXPECT_EQ(folder_keys(), (std::vector<std::string>{"/a/bc", "/x"}));

    fs::remove(folders_file());
    ASSERT_TRUE(invalidate_folders_for({}));
    EXPECT_EQ(testing::read_text(folders_file()), R"({"version":4,"folders":{}})");
}

TEST_F(StoreCache, ClearRootWritesTheKindFileEvenForAnAbsentKey) {
    for (const char* key : {"/r", "/r/sub", "/", "/rx"}) ASSERT_TRUE(save_folder(key, {}));
    ASSERT_TRUE(clear_root(StoreKind::Cargo, "/r"));
    EXPECT_EQ(testing::read_text(dir() / "cargo.json"), R"({"version":4,"roots":{}})");
    // "/" followed by "/" is no prefix of "/r": only equal, under or above by text.
    EXPECT_EQ(folder_keys(), (std::vector<std::string>{"/", "/rx"}));

    ASSERT_TRUE(save_result(StoreKind::Cargo, "/r", result_of({"/r/a"})));
    ASSERT_TRUE(save_result(StoreKind::Cargo, "/s", result_of({"/s/a"})));
    ASSERT_TRUE(clear_root(StoreKind::Cargo, "/r"));
    EXPECT_EQ(load_result(StoreKind::Cargo, "/r").value(), std::nullopt);
    EXPECT_EQ(load_result(StoreKind::Cargo, "/s").value(), result_of({"/s/a"}));
}

// A folder or a pipe where a cache file goes is an unusable cache, as garbage is: every
// operation goes on without waiting on the pipe. The next write puts a file in a pipe's place;
// a folder cannot be replaced without taking what it holds, so it stays and the cache stays
// empty while it is there.
TEST_F(StoreCache, SomethingOtherThanAFileInACachesPlaceIsAnEmptyCache) {
    struct Case {
        const char* what;
        bool folder;
    };
    for (const Case c : {Case{"a folder", true}, Case{"a pipe", false}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir());
        testing::make_dir(dir());
        for (const fs::path& file : {npm_file(), folders_file()}) {
            if (c.folder)
                testing::write_text(file / "kept", "mine");
            else
                ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        }
        const std::vector<std::string> deleted = {"/a/b"};
        EXPECT_EQ(read_kind(StoreKind::Npm).value(), KindCache{});
        EXPECT_EQ(read_folders().value(), FolderStore{});
        EXPECT_EQ(load_result(StoreKind::Npm, "/a").value(), std::nullopt);
        EXPECT_EQ(load_folder("/a").value(), std::nullopt);
        EXPECT_TRUE(folder_keys().empty());
        EXPECT_EQ(remove_paths(StoreKind::Npm, "/a", deleted).value(),
                  std::vector<models::StoreEntry>{});
        ASSERT_TRUE(clear_root(StoreKind::Npm, "/a"));
        ASSERT_TRUE(save_result(StoreKind::Npm, "/a", result_of({"/a/b"})));
        ASSERT_TRUE(save_folder("/a", {}));

        const auto kept = c.folder ? std::nullopt : std::optional(result_of({"/a/b"}));
        EXPECT_EQ(load_result(StoreKind::Npm, "/a").value(), kept);
        EXPECT_EQ(load_folder("/a").value().has_value(), !c.folder);
        for (const fs::path& file : {npm_file(), folders_file()}) {
            EXPECT_EQ(fs::is_directory(file), c.folder) << file;
            if (c.folder) {
                EXPECT_EQ(testing::read_text(file / "kept"), "mine");
            }
        }
    }
}

// A link in a cache file's place is replaced by the file, whatever it names, and the folders on
// the way are never followed when they are links.
TEST_F(StoreCache, NothingIsWrittenThroughALink) {
    testing::TempDir outside;
    testing::write_text(outside / "victim", "mine");
    testing::make_dir(dir());
    fs::create_symlink(outside / "victim", npm_file());
    fs::create_symlink(outside / "missing", folders_file());
    ASSERT_TRUE(save_result(StoreKind::Npm, "/r", result_of({"/r/a"})));
    ASSERT_TRUE(save_folder("/f", {}));
    EXPECT_FALSE(fs::is_symlink(npm_file()) || fs::is_symlink(folders_file()));
    EXPECT_EQ(load_result(StoreKind::Npm, "/r").value(), result_of({"/r/a"}));
    EXPECT_TRUE(load_folder("/f").value());
    EXPECT_EQ(testing::read_text(outside / "victim"), "mine");
    EXPECT_FALSE(fs::exists(outside / "missing"));

    const std::string link_error = "create store cache dir: Too many levels of symbolic links";
    fs::remove_all(dir());
    fs::create_directory_symlink(outside.path(), dir());
    EXPECT_EQ(save_folder("/f", {}).error(), link_error);
    EXPECT_EQ(save_result(StoreKind::Npm, "/r", result_of({})).error(), link_error);
    fs::remove(dir());
    fs::remove_all(home_ / ".brindle");
    fs::create_directory_symlink(outside.path(), home_ / ".brindle");
    EXPECT_EQ(save_folder("/f", {}).error(), link_error);
    EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 1)
        << "nothing was made beside the victim";
}

TEST_F(StoreCache, WriteErrorsNameTheirStep) {
    // A file where the directory should be.
    testing::write_text(home_ / ".brindle", "");
    EXPECT_TRUE(save_folder("/f", {}).error().starts_with("create store cache dir: "));
    fs::remove(home_ / ".brindle");
    // A full disk: nothing past the first bytes can be written.
    const int status = testing::run_with_file_size_limit(4, [] {
        const auto error = write_json(*folders_path(), {}).error();
        return error == "write store cache: File too large" ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(fs::exists(folders_file()));
}

TEST_F(StoreCache, ConcurrentSavesOfOneKindAndOfFoldersAllSurvive) {
    constexpr int kThreads = 8;
    constexpr int kRootsEach = 6;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kRootsEach; ++i) {
                const std::string key = "/root/" + std::to_string(t) + "/" + std::to_string(i);
                EXPECT_TRUE(save_result(StoreKind::Npm, key, result_of({key + "/e"})));
                EXPECT_TRUE(save_folder(key, {}));
                EXPECT_TRUE(load_result(StoreKind::Npm, key).value());
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(read_kind(StoreKind::Npm).value().roots.size(), std::size_t{kThreads * kRootsEach});
    EXPECT_EQ(folder_keys().size(), std::size_t{kThreads * kRootsEach});
}

TEST_F(StoreCache, PrunesRunningAlongsideSavesOfOtherRootsAreNotUndone) {
    constexpr int kThreads = 8;
    constexpr int kEach = 5;
    std::vector<std::string> shared_entries;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEach; ++i) {
            const std::string gone = "/gone/" + std::to_string(t) + "/" + std::to_string(i);
            ASSERT_TRUE(save_result(StoreKind::Npm, gone, result_of({gone + "/e"})));
            ASSERT_TRUE(save_folder(gone, {}));
            shared_entries.push_back("/shared/" + std::to_string(t) + "/" + std::to_string(i));
        }
    }
    ASSERT_TRUE(save_result(StoreKind::Npm, "/shared", result_of(shared_entries)));

    // Even threads prune (clearing a root, or removing one entry of the shared root), odd ones
    // save other roots and listings; kind lock then folders lock, in every thread.
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                const std::string suffix = std::to_string(t) + "/" + std::to_string(i);
                if (t % 2 == 0) {
                    EXPECT_TRUE(clear_root(StoreKind::Npm, "/gone/" + suffix));
                    const std::vector<std::string> deleted = {"/shared/" + suffix};
                    EXPECT_TRUE(remove_paths(StoreKind::Npm, "/shared", deleted));
                } else {
                    EXPECT_TRUE(save_result(StoreKind::Npm, "/new/" + suffix, result_of({})));
                    EXPECT_TRUE(save_folder("/keep/" + suffix, {}));
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();

    const KindCache cache = read_kind(StoreKind::Npm).value();
    std::vector<std::string> roots;
    for (const auto& [key, root] : cache.roots) roots.push_back(key);
    std::vector<std::string> expected_roots = {"/shared"};
    std::vector<std::string> expected_folders;
    std::vector<std::string> expected_shared;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEach; ++i) {
            const std::string suffix = std::to_string(t) + "/" + std::to_string(i);
            if (t % 2 == 0) continue;
            expected_roots.push_back("/gone/" + suffix);
            expected_roots.push_back("/new/" + suffix);
            expected_folders.push_back("/gone/" + suffix);
            expected_folders.push_back("/keep/" + suffix);
            expected_shared.push_back("/shared/" + suffix);
        }
    }
    EXPECT_EQ(sorted(roots), sorted(expected_roots));
    EXPECT_EQ(folder_keys(), sorted(expected_folders));
    EXPECT_EQ(entry_paths(cache.roots.at("/shared").entries), expected_shared);
}

}  // namespace
}  // namespace brindle::dev_stores::cache
