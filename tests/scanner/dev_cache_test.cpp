#include "scanner/dev_cache.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "json/strict.hpp"
#include "scanner/summary.hpp"
#include "support/child.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_home.hpp"
#include "walk_index/walk_index.hpp"

namespace brindle::scanner::dev_cache {
namespace {

namespace fs = std::filesystem;
using models::ScanItem;
using walk_index::Walk;

constexpr std::uint64_t kMiB = 1024 * 1024;

class DevCacheScan : public ::testing::Test {
  protected:
    std::vector<ScanItem> run(std::vector<std::string> search_paths = {"~/Projects"},
                              std::optional<std::vector<fs::path>> scope = std::nullopt,
                              std::span<const ScanItem> previous = {},
                              std::vector<std::string> excludes = {}) {
        ScanProgressContext progress{sink_, "dev_cache", items_before_, bytes_before_};
        ScopeList scope_list;
        if (scope) scope_list = std::span<const fs::path>(*scope);
        auto result = scan_dev_cache(home_.path(), search_paths, excludes, cancel_, scope_list,
                                     &index_, previous, progress);
        EXPECT_TRUE(result.has_value());
        return result.value_or(std::vector<ScanItem>{});
    }

    static std::map<std::string, ScanItem> by_path(const std::vector<ScanItem>& items) {
        std::map<std::string, ScanItem> out;
        for (const ScanItem& item : items) out.emplace(item.path, item);
        return out;
    }

    // A project folder under ~/Projects with the given files (empty) in it.
    fs::path project(const std::string& name, std::vector<std::string> files = {}) {
        const fs::path dir = home_ / "Projects" / name;
        testing::make_dir(dir);
        for (const std::string& file : files) testing::write_file(dir / file);
        return dir;
    }

    testing::TempHome home_;
    walk_index::WalkIndex index_;
    testing::RecordingSink sink_;
    std::atomic<bool> cancel_{false};
    std::uint64_t items_before_ = 0;
    std::uint64_t bytes_before_ = 0;
};

// The rule table as it must be, one row per rule.
struct ExpectedRule {
    std::string_view name;
    RuleKind kind;
    std::vector<std::string_view> files;
    std::vector<std::string_view> suffixes;
};

const std::vector<ExpectedRule>& expected_rules() {
    using K = RuleKind;
    const std::vector<std::string_view> python = {"pyproject.toml", "requirements.txt", "setup.py",
                                                  "setup.cfg", "Pipfile"};
    const std::vector<std::string_view> build = {"package.json", "Cargo.toml", "pubspec.yaml",
                                                 "build.gradle", "build.gradle.kts"};
    const std::vector<std::string_view> xcode = {".xcodeproj", ".xcworkspace"};
    const std::vector<std::string_view> dotnet = {".csproj", ".sln"};
    static const std::vector<ExpectedRule> rules = {
        {"node_modules", K::Dependencies, {}, {}},
        {".next", K::RebuildableCache, {}, {}},
        {".nuxt", K::RebuildableCache, {}, {}},
        {".output", K::RebuildableCache, {}, {}},
        {".svelte-kit", K::RebuildableCache, {}, {}},
        {".angular", K::RebuildableCache, {}, {}},
        {".expo", K::RebuildableCache, {}, {}},
        {".turbo", K::RebuildableCache, {}, {}},
        {".parcel-cache", K::RebuildableCache, {}, {}},
        {".vite", K::RebuildableCache, {}, {}},
        {".vercel", K::RebuildableCache, {}, {}},
        {".dart_tool", K::RebuildableCache, {}, {}},
        {"target", K::RebuildableCache, {"Cargo.toml"}, {}},
        {"Pods", K::Dependencies, {"Podfile"}, {}},
        {".venv", K::Dependencies, python, {}},
        {"venv", K::Dependencies, python, {}},
        {"__pycache__", K::RebuildableCache, python, {}},
        {".pytest_cache", K::RebuildableCache, python, {}},
        {".mypy_cache", K::RebuildableCache, python, {}},
        {".ruff_cache", K::RebuildableCache, python, {}},
        {"vendor", K::Dependencies, {"go.mod", "composer.json"}, {}},
        {"dist", K::BuildOutput, build, xcode},
        {"build", K::BuildOutput, build, xcode},
        {"out", K::BuildOutput, build, xcode},
        {"bin", K::BuildOutput, {}, dotnet},
        {"obj", K::BuildOutput, {}, dotnet},
        {".gradle",
         K::RebuildableCache,
         {"build.gradle", "build.gradle.kts", "settings.gradle", "settings.gradle.kts"},
         {}},
    };
    return rules;
}

TEST(DevCacheRules, TheTableRowByRow) {
    const auto& expected = expected_rules();
    ASSERT_EQ(rules().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const DevCacheRule& rule = rules()[i];
        EXPECT_EQ(rule.dir_name, expected[i].name) << i;
        EXPECT_EQ(rule.kind, expected[i].kind) << expected[i].name;
        EXPECT_EQ(std::vector<std::string_view>(rule.marker_files.begin(), rule.marker_files.end()),
                  expected[i].files)
            << expected[i].name;
        EXPECT_EQ(
            std::vector<std::string_view>(rule.marker_suffixes.begin(), rule.marker_suffixes.end()),
            expected[i].suffixes)
            << expected[i].name;
        EXPECT_EQ(find_rule(rule.dir_name), &rule);
    }
    // Near misses of a rule's length and first byte as well.
    for (std::string_view name : {"Node_modules", "pods", "venv/", "", ".git", "targets", ".cache",
                                  "dust", "node_modulez", ".parcel-cachex"})
        EXPECT_FALSE(is_dev_cache_dir_name(name)) << name;
}

TEST_F(DevCacheScan, RulesCountOnlyBesideTheirMarkers) {
    struct Case {
        std::string project;
        std::vector<std::string> markers;  // files; a name ending in "/" is a folder
        std::string dir;
        bool reported;
        models::Verdict verdict = models::Verdict::Review;
        std::string description_start = "Project last active ~";
    };
    const std::string cache = "Rebuildable cache. Project last active ~";
    const std::string output = "Build output. Review before deleting. Project last active ~";
    const std::vector<Case> cases = {
        {"shop", {"Cargo.toml"}, "target", true, models::Verdict::Remove, cache},
        {"bare-target", {}, "target", false},
        {"pods", {"Podfile"}, "Pods", true},
        {"pods-bare", {"Podfile.lock"}, "Pods", false},
        {"py", {"requirements.txt"}, ".venv", true},
        {"py-bare", {}, "venv", false},
        {"cache-py", {"setup.cfg"}, "__pycache__", true, models::Verdict::Remove, cache},
        {"go", {"go.mod"}, "vendor", true},
        {"vendor-bare", {"Gemfile"}, "vendor", false},
        {"web", {"package.json"}, "dist", true, models::Verdict::Review, output},
        {"mac", {"Foo.xcodeproj/"}, "build", true, models::Verdict::Review, output},
        {"ws", {".xcworkspace"}, "out", true, models::Verdict::Review, output},  // name = suffix
        {"out-bare", {"Foo.xcodeproj.bak"}, "out", false},
        {"dotnet", {"App.csproj"}, "bin", true, models::Verdict::Review, output},
        {"sln", {"All.sln"}, "obj", true, models::Verdict::Review, output},
        {"bin-bare", {"App.CSPROJ"}, "bin", false},
        {"gradle", {"settings.gradle.kts"}, ".gradle", true, models::Verdict::Remove, cache},
        {"next", {}, ".next", true, models::Verdict::Remove, cache},
        {"npm", {}, "node_modules", true},
    };
    for (const Case& c : cases) {
        const fs::path dir = project(c.project);
        for (const std::string& marker : c.markers) {
            if (marker.ends_with('/'))
                testing::make_dir(dir / marker);
            else
                testing::write_file(dir / marker);
        }
        testing::write_file(dir / c.dir / "blob", 3 * kMiB);
    }
    // Not entered when it makes no item, so what lies inside is not found either.
    testing::write_file(home_ / "Projects/bare-target/target/node_modules/blob", 3 * kMiB);

    const auto items = by_path(run());
    for (const Case& c : cases) {
        const std::string path = (home_ / "Projects" / c.project / c.dir).string();
        auto it = items.find(path);
        ASSERT_EQ(it != items.end(), c.reported) << path;
        if (!c.reported) continue;
        const ScanItem& item = it->second;
        EXPECT_EQ(item.name, c.project + " \u00B7 " + c.dir);
        EXPECT_EQ(item.category, models::Category::DevCache);
        EXPECT_EQ(item.verdict, c.verdict) << path;
        EXPECT_TRUE(item.description.starts_with(c.description_start)) << item.description;
        EXPECT_EQ(item.cache_kind, c.dir);
        EXPECT_EQ(item.size_bytes, 3 * kMiB);
        EXPECT_TRUE(item.is_deletable);
        EXPECT_FALSE(item.has_children);
        EXPECT_EQ(item.id.size(), 36u);
        EXPECT_EQ(item.id[14], '4');
    }
    EXPECT_EQ(items.size(), 13u);
}

TEST_F(DevCacheScan, EveryRuleBesideEachOfItsMarkersAndNotWithout) {
    struct Row {
        std::string project;
        std::string dir;
        bool reported;
        RuleKind kind;
    };
    std::vector<Row> rows;
    int n = 0;
    for (const ExpectedRule& rule : expected_rules()) {
        const std::string dir(rule.name);
        if (rule.files.empty() && rule.suffixes.empty()) {
            rows.push_back({project("p" + std::to_string(n++)).filename(), dir, true, rule.kind});
            continue;
        }
        for (std::string_view file : rule.files)
            rows.push_back({project("p" + std::to_string(n++), {std::string(file)}).filename(), dir,
                            true, rule.kind});
        for (std::string_view suffix : rule.suffixes)
            rows.push_back(
                {project("p" + std::to_string(n++), {"App" + std::string(suffix)}).filename(), dir,
                 true, rule.kind});
        // Another rule's marker is no marker of this one.
        rows.push_back(
            {project("p" + std::to_string(n++), {"Gemfile"}).filename(), dir, false, rule.kind});
    }
    for (const Row& row : rows)
        testing::write_file(home_ / "Projects" / row.project / row.dir / "blob", 2 * kMiB);
    const auto items = by_path(run());
    std::size_t reported = 0;
    for (const Row& row : rows) {
        const std::string path = (home_ / "Projects" / row.project / row.dir).string();
        auto it = items.find(path);
        ASSERT_EQ(it != items.end(), row.reported) << path;
        if (!row.reported) continue;
        ++reported;
        EXPECT_EQ(it->second.verdict, row.kind == RuleKind::RebuildableCache
                                          ? models::Verdict::Remove
                                          : models::Verdict::Review)
            << path;
    }
    EXPECT_EQ(items.size(), reported);
}

TEST_F(DevCacheScan, NeverTouchedAndBlockedFoldersAndExclusionsThroughALinkedRoot) {
    // The user's Trash is the one under this home.
    testing::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
    // A root the scanners never touch is not walked, whatever it holds.
    testing::write_file(home_ / ".ssh/keys/node_modules/blob", 2 * kMiB);
    testing::write_file(home_ / ".gnupg/node_modules/blob", 2 * kMiB);
    EXPECT_TRUE(run({}, std::vector<fs::path>{home_ / ".ssh/keys", home_ / ".gnupg"}).empty());
    // The home's Applications and the user's Trash are passed over from a root above them, and
    // not walked as roots either.
    testing::write_file(home_ / "Applications/Tool/node_modules/blob", 2 * kMiB);
    testing::write_file(home_ / ".local/share/Trash/files/old/node_modules/blob", 2 * kMiB);
    testing::write_file(home_ / ".local/share/kept/node_modules/blob", 2 * kMiB);
    EXPECT_TRUE(run({"~"}).empty());
    const auto items = run({"~/.local/share"});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].path, (home_ / ".local/share/kept/node_modules").string());
    EXPECT_TRUE(run({}, std::vector<fs::path>{home_ / "Applications/Tool",
                                              home_ / ".local/share/Trash/files"})
                    .empty());
    // Exclusions are judged against the canonical root: a root reached through a link still
    // leaves out what an entry names by the real path.
    testing::write_file(home_ / "real/skip/node_modules/blob", 2 * kMiB);
    testing::write_file(home_ / "real/keep/node_modules/blob", 2 * kMiB);
    fs::create_directory_symlink(home_ / "real", home_ / "link");
    const auto linked = run({"~/link"}, std::nullopt, {}, {"~/real/skip"});
    ASSERT_EQ(linked.size(), 1u);
    EXPECT_EQ(linked[0].path, (home_ / "link/keep/node_modules").string());
}

TEST_F(DevCacheScan, PassesOverLinksGitLibraryHiddenAndExcludedFolders) {
    testing::write_file(home_ / "elsewhere/blob", 3 * kMiB);
    project("linked");
    fs::create_directory_symlink(home_ / "elsewhere", home_ / "Projects/linked/node_modules");
    testing::write_file(home_ / "Projects/repo/.git/node_modules/blob", 3 * kMiB);
    testing::write_file(home_ / "Projects/repo/.cache/node_modules/blob", 3 * kMiB);
    testing::write_file(home_ / "Projects/skip-me/node_modules/blob", 3 * kMiB);
    testing::write_file(home_ / "Library/app/node_modules/blob", 3 * kMiB);
    testing::write_file(home_ / ".Trash/old/node_modules/blob", 3 * kMiB);
    testing::write_file(home_ / "Projects/kept/node_modules/blob", 3 * kMiB);
    // An exclude entry that is a link excludes what it points to.
    fs::create_directory_symlink(home_ / "Projects/skip-me", home_ / "skip-link");

    const auto items = run({"~"}, std::nullopt, {}, {"~/skip-link"});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].path, (home_ / "Projects/kept/node_modules").string());
}

TEST_F(DevCacheScan, RootsThatAreHiddenRuleNamedOrFiles) {
    testing::write_file(home_ / ".work/app/node_modules/blob", 2 * kMiB);
    testing::write_file(home_ / "rs/Cargo.toml");
    testing::write_file(home_ / "rs/target/blob", 2 * kMiB);
    testing::write_file(home_ / "rs/target/inner/node_modules/blob", 2 * kMiB);
    testing::write_file(home_ / "loose/notes.txt");
    testing::write_file(home_ / "loose/node_modules/blob", 2 * kMiB);

    // A hidden root is walked; a rule-named root is judged by its parent's markers and not
    // entered; a scope file stands for its folder.
    const std::vector<fs::path> scope = {home_ / ".work", home_ / "rs/target",
                                         home_ / "loose/notes.txt"};
    const auto items = by_path(run({}, scope));
    EXPECT_EQ(items.size(), 3u);
    EXPECT_TRUE(items.contains((home_ / ".work/app/node_modules").string()));
    EXPECT_TRUE(items.contains((home_ / "rs/target").string()));
    EXPECT_TRUE(items.contains((home_ / "loose/node_modules").string()));
}

TEST_F(DevCacheScan, BlankSearchPathsMeanTheHome) {
    testing::write_file(home_ / "app/node_modules/blob", 2 * kMiB);
    EXPECT_EQ(run({"", "  \t"}).size(), 1u);
}

TEST_F(DevCacheScan, OneMebibyteMakesAnItemAndBothSizesAreIndexed) {
    testing::write_file(home_ / "Projects/small/node_modules/blob", kMiB - 1);
    testing::write_file(home_ / "Projects/exact/node_modules/blob", kMiB);
    testing::age_folders(home_ / "Projects");
    const auto items = run();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].path, (home_ / "Projects/exact/node_modules").string());
    EXPECT_EQ(index_.cached_size(Walk::DevCache, (home_ / "Projects/small/node_modules").native()),
              kMiB - 1);
    EXPECT_EQ(index_.cached_size(Walk::DevCache, (home_ / "Projects/exact/node_modules").native()),
              kMiB);
}

TEST_F(DevCacheScan, NodeModulesNamesComeFromPackageJson) {
    struct Case {
        std::string project;
        std::string package_json;  // empty: no file
        std::string dir;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"a", R"({"name":"shop","version":"1.2.0"})", "node_modules", "shop@1.2.0"},
        {"b", R"({"name":"shop","version":3})", "node_modules", "shop"},
        {"c", R"({"name":""})", "node_modules", ""},
        {"d", R"({"name":7})", "node_modules", "d"},
        {"e", R"({"name":"x",)", "node_modules", "e"},
        {"f", "", "node_modules", "f"},
        {"g", R"({"name":"web","version":"1"})", "dist", "g"},  // only node_modules reads it
    };
    for (const Case& c : cases) {
        const fs::path dir = project(c.project);
        if (!c.package_json.empty()) testing::write_text(dir / "package.json", c.package_json);
        testing::write_file(dir / c.dir / "blob", 2 * kMiB);
        EXPECT_EQ(project_display_name(dir, c.dir), c.name) << c.project;
    }
    const auto items = by_path(run());
    EXPECT_EQ(items.at((home_ / "Projects/a/node_modules").string()).name,
              "shop@1.2.0 \u00B7 node_modules");
    EXPECT_EQ(items.at((home_ / "Projects/g/dist").string()).name, "g \u00B7 dist");
    EXPECT_EQ(project_display_name("/", "node_modules"), "/");
    // A pipe of that name is not read (opening it would wait for a writer forever).
    const fs::path piped = project("piped");
    ASSERT_EQ(::mkfifo((piped / "package.json").c_str(), 0600), 0);
    EXPECT_EQ(project_display_name(piped, "node_modules"), "piped");
}

TEST_F(DevCacheScan, LastActivityIsTheLatestOfFolderAndManifests) {
    const fs::path dir = project("p", {"Cargo.toml", "go.mod", "README.md"});
    testing::make_dir(dir / "package.json");  // a folder is no manifest
    testing::set_mtime(dir / "Cargo.toml", 2000);
    testing::set_mtime(dir / "go.mod", 3000);
    testing::set_mtime(dir / "README.md", 9000);
    testing::set_mtime(dir / "package.json", 9000);
    testing::set_mtime(dir, 1000);
    EXPECT_EQ(project_last_modified_unix(dir), 3000);
    testing::set_mtime(dir / "go.mod", -50);
    testing::set_mtime(dir, -100);
    EXPECT_EQ(project_last_modified_unix(dir), 2000);
    EXPECT_EQ(project_last_modified_unix(dir / "missing"), std::nullopt);
}

TEST_F(DevCacheScan, SortsOldestProjectFirstThenUndatedByPath) {
    for (auto [name, age] : {std::pair{"mid", 40}, {"old", 400}, {"new", 4}, {"future", -3}}) {
        testing::write_file(home_ / "Projects" / name / "node_modules/blob", 2 * kMiB);
        testing::set_age(home_ / "Projects" / name, age);
    }
    const auto items = run();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_TRUE(items[0].path.ends_with("old/node_modules"));
    EXPECT_TRUE(items[1].path.ends_with("mid/node_modules"));
    EXPECT_TRUE(items[2].path.ends_with("new/node_modules"));
    EXPECT_TRUE(items[3].path.ends_with("future/node_modules"));
    EXPECT_EQ(items[0].description, "Project last active ~400 days ago.");
    EXPECT_EQ(items[3].description, "Project last active ~0 days ago.");

    // Items without a last activity can only come back as carried-over ones here.
    auto undated = [](std::string path, std::optional<std::int64_t> last) {
        ScanItem item;
        item.path = std::move(path);
        item.last_modified = last;
        return item;
    };
    const fs::path root = home_ / "Projects";
    const std::string r = root.string();
    const std::vector<ScanItem> previous = {
        undated(r + "/b", std::nullopt), undated(r + "/a/b", std::nullopt),
        undated(r + "/a", std::nullopt), undated(r + "/x", 50),
        undated(r + "/y", 50),           undated(r + "/z", 10),
        undated("/elsewhere", 1)};
    testing::age_folders(root);
    index_.record_dir(Walk::DevCache, root.native(), std::nullopt);
    const auto sorted = run({"~/Projects"}, std::nullopt, previous);
    std::vector<std::string> paths;
    for (const ScanItem& item : sorted) paths.push_back(item.path);
    EXPECT_EQ(paths, (std::vector<std::string>{r + "/z", r + "/x", r + "/y", r + "/a", r + "/a/b",
                                               r + "/b"}));
}

TEST_F(DevCacheScan, SecondRunCarriesItemsOverUntilTheirFoldersChange) {
    testing::write_file(home_ / "Projects/app/package.json");
    testing::write_file(home_ / "Projects/app/node_modules/blob", 2 * kMiB);
    testing::write_file(home_ / "Projects/app/dist/blob", 2 * kMiB);
    testing::age_folders(home_ / "Projects");
    const auto first = run();
    ASSERT_EQ(first.size(), 2u);

    // Nothing changed: the same items, identifiers included, and nothing new deep down is seen.
    testing::write_file(home_ / "Projects/app/src/node_modules/blob", 2 * kMiB);
    testing::age_folders(home_ / "Projects/app/src");
    testing::set_mtime(home_ / "Projects/app", 1600000000);
    testing::set_mtime(home_ / "Projects", 1600000000);
    // Those touches changed the times the first run recorded: run once to record them.
    const auto settled = run({"~/Projects"}, std::nullopt, first);
    ASSERT_EQ(settled.size(), 3u);
    const auto again = run({"~/Projects"}, std::nullopt, settled);
    EXPECT_EQ(again, settled);

    // A grown node_modules is measured afresh once it and its ancestors show the change.
    const fs::path modules = home_ / "Projects/app/node_modules";
    testing::write_file(modules / "more", 3 * kMiB);
    testing::set_mtime(modules, 1600000050);  // times are whole seconds: make the change show
    EXPECT_EQ(run({"~/Projects"}, std::nullopt, settled), settled) << "ancestors unchanged";
    testing::set_mtime(home_ / "Projects/app", 1600000100);
    testing::set_mtime(home_ / "Projects", 1600000100);
    const auto remeasured = by_path(run({"~/Projects"}, std::nullopt, settled));
    const auto before = by_path(settled);
    EXPECT_EQ(remeasured.at(modules.string()).size_bytes, 5 * kMiB);
    EXPECT_NE(remeasured.at(modules.string()).id, before.at(modules.string()).id);
    const std::string dist = (home_ / "Projects/app/dist").string();
    EXPECT_EQ(remeasured.at(dist), before.at(dist)) << "unchanged sibling carried over";

    // Scoped to the rule folder itself, a change is seen without touching the ancestors.
    testing::write_file(modules / "even-more", kMiB);
    testing::set_mtime(modules, 1600000200);
    const auto scoped = run({}, std::vector<fs::path>{modules});
    ASSERT_EQ(scoped.size(), 1u);
    EXPECT_EQ(scoped[0].size_bytes, 6 * kMiB);
}

// A folder that could not be opened for want of descriptors is walked again next time, and so
// are its ancestors: found unchanged, they would be skipped with it.
TEST_F(DevCacheScan, AFolderLeftUnopenedIsWalkedAgainNextTime) {
    testing::write_file(home_ / "Projects/a/b/app/package.json");
    testing::write_file(home_ / "Projects/a/b/app/node_modules/blob", 2 * kMiB);
    const std::vector<std::string> search_paths = {"~/Projects"};
    const int status = testing::run_in_child([&] {
        ScanProgressContext progress{sink_, "dev_cache", 0, 0};
        {
            // The root opens; its child "a" cannot, whatever the walker gives up.
            testing::DescriptorsTaken taken(1);
            if (!taken.ok()) return 1;
            auto cut = scan_dev_cache(home_.path(), search_paths, {}, cancel_, std::nullopt,
                                      &index_, {}, progress);
            if (!cut || !cut->empty()) return 2;
        }
        if (index_.dir_unchanged(Walk::DevCache, (home_ / "Projects/a").native())) return 3;
        auto found = scan_dev_cache(home_.path(), search_paths, {}, cancel_, std::nullopt, &index_,
                                    {}, progress);
        if (!found || found->size() != 1) return 4;
        return (*found)[0].path == (home_ / "Projects/a/b/app/node_modules").string() ? 0 : 5;
    });
    EXPECT_EQ(status, 0);
}

TEST_F(DevCacheScan, CarriesItemsOverFromFoldersWithUnusualNames) {
    // A backslash stays in an item's path, and invalid UTF-8 is replaced there: the unchanged
    // folder must be matched against its items in that same form.
    for (const std::string name : {"a\\b", "bad\xff"})
        testing::write_file(home_ / "Projects" / name / "node_modules/blob", 2 * kMiB);
    testing::age_folders(home_ / "Projects");
    const auto first = run();
    ASSERT_EQ(first.size(), 2u);
    testing::set_mtime(home_ / "Projects", 1600000000);  // walked again, the projects unchanged
    EXPECT_EQ(run({"~/Projects"}, std::nullopt, first), first);
}

// One item per folder, and the category's total in the summary is the sum over them (none of
// these lies under another).
void expect_each_path_once(const std::vector<ScanItem>& items) {
    std::set<std::string> paths;
    std::uint64_t bytes = 0;
    for (const ScanItem& item : items) {
        EXPECT_TRUE(paths.insert(item.path).second) << item.path;
        bytes += item.size_bytes;
    }
    if (items.empty()) return;
    const auto summary = summarize_items(items);
    ASSERT_EQ(summary.categories.size(), 1u);
    EXPECT_EQ(summary.categories[0].item_count, items.size());
    EXPECT_EQ(summary.categories[0].total_bytes, bytes);
    EXPECT_EQ(summary.total_bytes, bytes);
}

TEST_F(DevCacheScan, NestedRootsAreAllWalkedAndItemsComeBackOnce) {
    testing::write_file(home_ / "Projects/app/node_modules/blob", 2 * kMiB);
    testing::write_file(home_ / "code/mono/web/node_modules/blob", 2 * kMiB);
    testing::write_file(home_ / ".work/app/node_modules/blob", 3 * kMiB);
    fs::create_directory_symlink(home_ / "code", home_ / "code-link");
    testing::age_folders(home_ / ".work");
    // Inner roots in any order, an equal root written otherwise, one through a link, one in a
    // hidden folder that the home's walk never enters.
    const std::vector<std::string> roots = {"~/code/mono",  "~", "~/Projects/", "~/code-link/mono",
                                            "~/./Projects", " ", "~/.work/app"};
    const auto first = run(roots);
    ASSERT_EQ(first.size(), 3u);
    expect_each_path_once(first);
    EXPECT_EQ(by_path(first).count((home_ / ".work/app/node_modules").string()), 1u);
    testing::set_mtime(home_ / "Projects", 1600000000);
    testing::set_mtime(home_ / "code", 1600000000);
    testing::set_mtime(home_ / "code/mono", 1600000000);
    auto previous = run(roots, std::nullopt, first);
    for (int scan = 0; scan < 3; ++scan) {
        const auto again = run(roots, std::nullopt, previous);
        EXPECT_EQ(again, previous) << scan;
        previous = again;
    }
    ASSERT_EQ(previous.size(), 3u);
    expect_each_path_once(previous);
    // Scoped to the changed folders, a link among them, each folder is looked at once too.
    index_ = walk_index::WalkIndex();
    const auto scoped = run({}, std::vector<fs::path>{home_ / "code/mono", home_ / "code-link/mono",
                                                      home_ / ".work/app"});
    EXPECT_EQ(scoped.size(), 2u);
    expect_each_path_once(scoped);
}

// With the home and a project inside one of its hidden folders as search paths, the project's
// folders belong to the inner root: the home's walk, which never reaches them, does not carry
// them over from an unchanged home or hidden folder, so the inner root's own walk decides.
TEST_F(DevCacheScan, AnInnerRootInAHiddenFolderKeepsItsOwnItems) {
    const fs::path modules = home_ / ".work/app/node_modules";
    testing::write_file(home_ / "Projects/shop/node_modules/blob", 2 * kMiB);
    testing::write_file(modules / "blob", 2 * kMiB);
    testing::age_folders(home_.path());
    for (const auto& roots : {std::vector<std::string>{"~", "~/.work/app"},
                              std::vector<std::string>{"~/.work/app", "~"}}) {
        SCOPED_TRACE(roots[0]);
        index_ = walk_index::WalkIndex();
        const auto first = run(roots);
        ASSERT_EQ(first.size(), 2u);
        expect_each_path_once(first);
        EXPECT_EQ(run(roots, std::nullopt, first), first);

        // The inner project grows, and only its own folder shows it.
        testing::write_file(modules / "more", 3 * kMiB);
        testing::set_mtime(modules, 1600000000);
        testing::set_mtime(modules.parent_path(), 1600000000);
        const auto grown = by_path(run(roots, std::nullopt, first));
        ASSERT_EQ(grown.size(), 2u);
        EXPECT_EQ(grown.at(modules.string()).size_bytes, 5 * kMiB);

        // Its node_modules goes, and does not come back from the home's unchanged records.
        fs::remove_all(modules);
        testing::set_mtime(modules.parent_path(), 1600000100);
        std::vector<ScanItem> previous;
        for (const auto& [path, item] : grown) previous.push_back(item);
        const auto gone = run(roots, std::nullopt, previous);
        ASSERT_EQ(gone.size(), 1u);
        EXPECT_EQ(gone[0].path, (home_ / "Projects/shop/node_modules").string());

        testing::write_file(modules / "blob", 2 * kMiB);
        testing::age_folders(home_ / ".work");
    }
}

TEST_F(DevCacheScan, FoldersSharingATextFormCarryEachItemOnce) {
    // Two names that differ only in invalid bytes have one text form.
    for (const std::string name : {"bad\xfe", "bad\xff"})
        testing::write_file(home_ / "Projects" / name / "node_modules/blob", 2 * kMiB);
    testing::age_folders(home_ / "Projects");
    const auto first = run();
    ASSERT_FALSE(first.empty());
    testing::set_mtime(home_ / "Projects", 1600000000);
    // Each unchanged folder hands back the items under that text: once, not once each.
    const auto again = run({"~/Projects"}, std::nullopt, first);
    std::set<std::string> ids;
    for (const ScanItem& item : again) ids.insert(item.id);
    EXPECT_EQ(ids.size(), again.size());
    EXPECT_EQ(again, first);
}

TEST_F(DevCacheScan, VenvMadeBeforeItsMarkerIsJudgedAgain) {
    const fs::path dir = project("py");
    testing::write_file(dir / ".venv/blob", 4 * kMiB);
    EXPECT_TRUE(run().empty());
    testing::write_file(dir / "requirements.txt");
    testing::set_mtime(dir, 1600000000);  // times are whole seconds: make the change show
    // The project folder changed, the .venv did not, and it has no earlier item.
    const auto items = run({}, std::vector<fs::path>{dir});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].path, (dir / ".venv").string());
    EXPECT_EQ(items[0].size_bytes, 4 * kMiB);
}

TEST_F(DevCacheScan, ProgressEveryHundredEntriesAcrossRootsWithTheContextsTotals) {
    // First root: itself and its node_modules (not entered). Second: itself and 198 files. The
    // 100th and 200th entries fall in the second root, after the item was found.
    testing::write_file(home_ / "one/node_modules/blob", 2 * kMiB);
    for (int i = 0; i < 198; ++i) testing::write_file(home_ / "two" / std::to_string(i));
    items_before_ = 7;
    bytes_before_ = 1000;
    const auto items = run({"~/one", "~/two"});
    ASSERT_EQ(items.size(), 1u);
    const auto events = sink_.named("scan_progress");
    ASSERT_EQ(events.size(), 2u);
    for (const auto& event : events) {
        auto payload = json::parse(event.payload);
        ASSERT_TRUE(payload) << event.payload;
        EXPECT_EQ((*payload)["category"], "dev_cache");
        EXPECT_EQ((*payload)["itemsFound"], 8);
        EXPECT_EQ((*payload)["bytesFound"], 1000 + 2 * kMiB);
        EXPECT_TRUE(
            (*payload)["currentPath"].get<std::string>().starts_with((home_ / "two/").string()));
    }
}

TEST_F(DevCacheScan, CancelledBeforeTheStartFindsNothing) {
    testing::write_file(home_ / "Projects/app/node_modules/blob", 2 * kMiB);
    cancel_ = true;
    EXPECT_TRUE(run().empty());
    EXPECT_TRUE(index_.dirs(Walk::DevCache).empty());
}

TEST_F(DevCacheScan, ACancelDuringSizingKeepsNoPartialSize) {
    // Whenever the flag lands, a size is either whole or neither indexed nor reported.
    const fs::path modules = home_ / "Projects/app/node_modules";
    const int files = 3000;
    for (int i = 0; i < files; ++i) testing::write_file(modules / std::to_string(i), 1024);
    const std::uint64_t whole = files * 1024ull;
    std::thread canceller([this] { cancel_.store(true, std::memory_order_release); });
    const auto items = run({}, std::vector<fs::path>{modules});
    canceller.join();
    for (const ScanItem& item : items) EXPECT_EQ(item.size_bytes, whole);
    const auto size = index_.cached_size(Walk::DevCache, modules.native());
    EXPECT_TRUE(!size || *size == whole);
}

}  // namespace
}  // namespace brindle::scanner::dev_cache
