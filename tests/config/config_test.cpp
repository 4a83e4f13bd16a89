#include "config/config.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/child.hpp"
#include "support/temp_home.hpp"

namespace brindle::config {
namespace {

namespace fs = std::filesystem;
using models::Category;

// A valid file whose `scan` member is `scan` and whose idle time is written as `idle`.
std::string config_file(const std::string& scan, const std::string& idle = "60") {
    return R"({"version":3,"scan":)" + scan + R"(,"autoScanEnabled":false,"autoScanIdleSeconds":)" +
           idle + R"(,"autoScanIntervalSeconds":7200})";
}

const std::string kScan =
    R"({"enabledCategories":["Trash","DevStores","Downloads"],"searchPaths":["~/src"],)"
    R"("appUnusedThresholdDays":30,"largeFileThresholdBytes":1000,"excludePaths":["/x"]})";

std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    return names;
}

TEST(SaveAppConfig, WritesThePrettyFormWithVersionOne) {
    testing::TempHome home;
    AppConfig config;
    config.version = 5;
    config.scan.enabled_categories = {Category::DevCache, Category::Trash};
    config.scan.search_paths = {"~/src"};
    config.scan.app_unused_threshold_days = 30;
    config.scan.large_file_threshold_bytes = 1000;
    config.auto_scan_enabled = false;
    config.auto_scan_idle_seconds = 60;
    config.auto_scan_interval_seconds = 7200;

    auto saved = save_app_config(config);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->version, 1u);
    config.version = 1;
    EXPECT_EQ(*saved, config);
    EXPECT_EQ(testing::read_text(home / ".brindle/config.json"),
              "{\n"
              "  \"version\": 1,\n"
              "  \"scan\": {\n"
              "    \"enabledCategories\": [\n"
              "      \"DevCache\",\n"
              "      \"Trash\"\n"
              "    ],\n"
              "    \"searchPaths\": [\n"
              "      \"~/src\"\n"
              "    ],\n"
              "    \"appUnusedThresholdDays\": 30,\n"
              "    \"largeFileThresholdBytes\": 1000,\n"
              "    \"excludePaths\": []\n"
              "  },\n"
              "  \"autoScanEnabled\": false,\n"
              "  \"autoScanIdleSeconds\": 60,\n"
              "  \"autoScanIntervalSeconds\": 7200\n"
              "}");
}

TEST(SaveAppConfig, AppliesNoRepairTheNextReadDoes) {
    testing::TempHome home;
    AppConfig config;
    config.scan.enabled_categories = {Category::Dotfiles};
    config.scan.search_paths = {};
    auto saved = save_app_config(config);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_TRUE(saved->scan.search_paths.empty());
    EXPECT_NE(testing::read_text(home / ".brindle/config.json").find("\"searchPaths\": []"),
              std::string::npos);
    auto read = read_app_config();
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->scan.search_paths, std::vector<std::string>{"~"});
    EXPECT_EQ(read->scan.enabled_categories, (std::vector{Category::Dotfiles, Category::DevStores,
                                                          Category::Downloads, Category::Trash}));
}

TEST(ReadAppConfig, ReadsTheObjectAndArrayFormsStrictly) {
    struct Case {
        const char* what;
        std::string text;
        std::optional<std::string> error;  // none: reads
    };
    const std::string array_form = R"([0,)" + kScan + R"(,true,1,2])";
    const std::vector<Case> cases = {
        {"object", config_file(kScan), std::nullopt},
        {"keys in another order, extra keys of any value",
         R"({"autoScanIntervalSeconds":7200,"ui":{"a":[1,-2.5]},"theme":null,"scan":)" + kScan +
             R"(,"autoScanIdleSeconds":60,"autoScanEnabled":false,"version":3})",
         std::nullopt},
        {"array", array_form, std::nullopt},
        {"duplicate key", config_file(kScan).insert(1, R"("autoScanEnabled":true,)"),
         "parse config: duplicate field `autoScanEnabled`"},
        {"duplicate key inside scan", config_file(R"({"searchPaths":[],)" + kScan.substr(1)),
         "parse config: duplicate field `searchPaths`"},
        {"missing key",
         R"({"version":1,"scan":)" + kScan +
             R"(,"autoScanEnabled":true,"autoScanIntervalSeconds":1})",
         "parse config: missing field `autoScanIdleSeconds`"},
        {"version past 32 bits", R"({"version":4294967296)" + config_file(kScan).substr(12),
         "parse config: invalid value: integer `4294967296`, expected an unsigned 32-bit "
         "integer"},
        {"negative", config_file(kScan, "-1"),
         "parse config: invalid value: integer `-1`, expected an unsigned 64-bit integer"},
        {"fraction", config_file(kScan, "1.5"),
         "parse config: invalid type: floating point `1.5`, expected an unsigned 64-bit integer"},
        {"short array", R"([1,)" + kScan + R"(,true,1])",
         "parse config: invalid length 4, expected struct AppConfig with 5 elements"},
        {"not a record", "5", "parse config: invalid type: integer `5`, expected struct AppConfig"},
        {"unknown category",
         config_file(R"({"enabledCategories":["Nope"])" +
                     kScan.substr(kScan.find(R"(,"searchPaths")"))),
         "parse config: unknown variant `Nope`, expected one of `Dotfiles`, `DevCache`, "
         "`NodeModules`, `DormantApps`, `AppSupport`, `DeveloperTools`, `SystemCache`, "
         "`Browser`, `Backups`, `LargeFiles`, `DevStores`, `Downloads`, `Trash`"},
        {"not UTF-8", "\xFF\xFE", "read config: invalid UTF-8"},
        {"not UTF-8 inside a text", config_file(kScan).insert(1, "\"\xFF\":1,"),
         "read config: invalid UTF-8"},
    };
    testing::TempHome home;
    const fs::path file = home / ".brindle/config.json";
    for (const Case& c : cases) {
        testing::write_text(file, c.text);
        auto read = read_app_config();
        if (c.error) {
            ASSERT_FALSE(read) << c.what;
            EXPECT_EQ(read.error(), *c.error) << c.what;
        } else {
            ASSERT_TRUE(read) << c.what << ": " << read.error();
            EXPECT_EQ(read->scan.search_paths, std::vector<std::string>{"~/src"}) << c.what;
            EXPECT_EQ(read->scan.exclude_paths, std::vector<std::string>{"/x"}) << c.what;
        }
        EXPECT_EQ(testing::read_text(file), c.text) << c.what << ": a read never writes";
    }
    testing::write_text(file, array_form);
    auto read = read_app_config();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->version, 1u);
    EXPECT_TRUE(read->auto_scan_enabled);
    EXPECT_EQ(read->auto_scan_idle_seconds, 1u);
    EXPECT_EQ(read->auto_scan_interval_seconds, 2u);

    testing::write_text(home / "bad.json", R"({"version":)");
    auto syntax = read_app_config_file(home / "bad.json");
    ASSERT_FALSE(syntax);
    EXPECT_TRUE(syntax.error().starts_with("parse config: ")) << syntax.error();
}

TEST(ReadAppConfig, TakesNodeModulesAsDevCacheAndSavesDevCache) {
    testing::TempHome home;
    testing::write_text(home / ".brindle/config.json",
                        config_file(R"({"enabledCategories":["NodeModules"])" +
                                    kScan.substr(kScan.find(R"(,"searchPaths")"))));
    auto read = read_app_config();
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->scan.enabled_categories, (std::vector{Category::DevCache, Category::DevStores,
                                                          Category::Downloads, Category::Trash}));
    ASSERT_TRUE(save_app_config(*read));
    const std::string text = testing::read_text(home / ".brindle/config.json");
    EXPECT_NE(text.find("\"DevCache\""), std::string::npos);
    EXPECT_EQ(text.find("NodeModules"), std::string::npos);
}

TEST(ReadAppConfig, RepairsWhatEarlierVersionsWrote) {
    using Categories = std::vector<Category>;
    using Paths = std::vector<std::string>;
    const Categories three = {Category::DevStores, Category::Downloads, Category::Trash};
    const Paths old_four = {"~/Developer", "~/Projects", "~/Desktop", "~/Documents"};
    struct Case {
        std::uint32_t version;
        Categories categories;
        Paths search_paths;
        std::uint32_t read_version;
        Categories read_categories;
        Paths read_search_paths;
    };
    const std::vector<Case> cases = {
        {0,
         {Category::Dotfiles, Category::Dotfiles},
         old_four,
         1,
         {Category::Dotfiles, Category::Dotfiles, Category::DevStores, Category::Downloads,
          Category::Trash},
         {"~"}},
        {5, {}, {}, 5, three, {"~"}},
        {1,
         {Category::Trash, Category::Downloads, Category::DevStores, Category::Trash},
         {"~/Projects", "~/Developer", "~/Desktop", "~/Documents"},
         1,
         {Category::Trash, Category::Downloads, Category::DevStores, Category::Trash},
         {"~/Projects", "~/Developer", "~/Desktop", "~/Documents"}},
        {2,
         {Category::Downloads},
         {"~/Developer", "~/Projects", "~/Desktop", "~/Documents", "/w"},
         2,
         {Category::Downloads, Category::DevStores, Category::Trash},
         {"~/Developer", "~/Projects", "~/Desktop", "~/Documents", "/w"}},
    };
    testing::TempHome home;
    const fs::path file = home / ".brindle/config.json";
    for (const Case& c : cases) {
        AppConfig stored;
        stored.version = c.version;
        stored.scan.enabled_categories = c.categories;
        stored.scan.search_paths = c.search_paths;
        const std::string text = json::write(stored, json::Layout::Pretty);
        testing::write_text(file, text);
        auto read = read_app_config();
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->version, c.read_version);
        EXPECT_EQ(read->scan.enabled_categories, c.read_categories) << c.version;
        EXPECT_EQ(read->scan.search_paths, c.read_search_paths) << c.version;
        EXPECT_EQ(testing::read_text(file), text);
    }
}

TEST(ReadAppConfig, NoFileGivesTheDefaultsAndCreatesNothing) {
    testing::TempHome home;
    auto read = read_app_config();
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, AppConfig{});
    EXPECT_EQ(read->scan.enabled_categories.size(), 12u);
    EXPECT_EQ(read->scan.enabled_categories.front(), Category::Dotfiles);
    EXPECT_EQ(read->scan.search_paths, std::vector<std::string>{"~"});
    EXPECT_EQ(read->scan.app_unused_threshold_days, 180u);
    EXPECT_EQ(read->scan.large_file_threshold_bytes, 524288000u);
    EXPECT_TRUE(entries(home.path()).empty());
}

TEST(ReadAppConfig, SomethingOtherThanAFileIsAReadError) {
    testing::TempHome home;
    testing::make_dir(home / ".brindle/config.json");
    EXPECT_EQ(read_app_config().error(), "read config: Is a directory");
    fs::remove(home / ".brindle/config.json");
    ASSERT_EQ(::mkfifo((home / ".brindle/config.json").c_str(), 0600), 0);
    EXPECT_EQ(read_app_config().error(), "read config: Not a regular file");
}

TEST(ReadAppConfig, AFileOverOneMebibyteIsRefusedUnread) {
    testing::TempHome home;
    const fs::path file = home / ".brindle/config.json";
    // Valid JSON padded with blanks up to the limit still reads.
    std::string text = config_file(kScan);
    text.resize(kMaxConfigBytes, ' ');
    testing::write_text(file, text);
    EXPECT_TRUE(read_app_config());
    text.push_back(' ');
    testing::write_text(file, text);
    EXPECT_EQ(read_app_config().error(), "read config: File too large (over 1 MiB)");
    // A sparse gigabyte is refused by its size: nothing of it is read.
    fs::resize_file(file, std::uint64_t{1} << 30);
    EXPECT_EQ(read_app_config().error(), "read config: File too large (over 1 MiB)");
}

TEST(AppConfigFiles, TheOlderDataDirectoryIsUsedWhileItIsTheOnlyOne) {
    testing::TempHome home;
    testing::write_text(home / ".ambervale/config.json", config_file(kScan));
    auto read = read_app_config();
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->auto_scan_idle_seconds, 60u);
    read->auto_scan_idle_seconds = 61;
    ASSERT_TRUE(save_app_config(*read));
    EXPECT_FALSE(fs::exists(home / ".brindle"));
    EXPECT_EQ(read_app_config()->auto_scan_idle_seconds, 61u);
    // The directory is chosen on every call: once ".brindle" exists it wins.
    testing::make_dir(home / ".brindle");
    EXPECT_EQ(read_app_config()->auto_scan_idle_seconds, 300u);
}

TEST(SaveAppConfig, AFailedSaveLeavesTheOldFileWhole) {
    testing::TempHome home;
    const fs::path file = home / ".brindle/config.json";
    AppConfig old_config;
    old_config.auto_scan_idle_seconds = 42;
    ASSERT_TRUE(save_app_config(old_config));
    const std::string old_text = testing::read_text(file);

    // A full disk: the new file cannot grow past 100 bytes.
    const int status = testing::run_with_file_size_limit(100, [] {
        AppConfig config;
        config.scan.exclude_paths.assign(50, "/a/long/enough/path");
        auto saved = save_app_config(config);
        return !saved && saved.error() == "write config: File too large" ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testing::read_text(file), old_text);
    EXPECT_EQ(read_app_config()->auto_scan_idle_seconds, 42u);
    EXPECT_EQ(entries(home / ".brindle"), std::vector<std::string>{"config.json"});
}

TEST(SaveAppConfig, NamesTheStepThatFailed) {
    testing::TempHome home;
    testing::write_text(home / ".brindle", "a file where the directory goes");
    EXPECT_EQ(save_app_config(AppConfig{}).error(), "create config dir: Not a directory");
    fs::remove(home / ".brindle");
    testing::make_dir(home / ".brindle/config.json");
    EXPECT_EQ(save_app_config(AppConfig{}).error(), "write config: Is a directory");
}

}  // namespace
}  // namespace brindle::config
