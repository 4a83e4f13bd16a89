/*
 * Tests the readers that turn a command's JSON argument text into typed values, or into an error
 * naming the command and the argument at fault. Each Reader lambda runs one reader and folds its
 * result into a short string through outcome, so a single table of cases can pair any reader with
 * an input and the exact string expected. The table runs against a fake app whose scan state and
 * auto-scan coordinator are both present. A second test uses apps lacking that state, to check the
 * "not managed" errors and that arguments are read before any state is looked up.
 */
#include "commands/args.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "auto_scan/coordinator.hpp"
#include "config/config.hpp"
#include "models/json.hpp"
#include "scan_cache/state.hpp"
#include "support/fake_desktop.hpp"

namespace brindle::commands {
namespace {

// What a reader made of an argument text: "error: <text>" or a short account of the values read.
using Reader = std::function<std::string(const platform::AppHandle&, std::string_view)>;

// Success shows the read values through `show`, and failure shows "error: " before the reader's
// own text, so a case's expected string can hold either outcome in the same column.
template <class T, class Show>
std::string outcome(const Read<T>& read, Show show) {
    return read ? show(*read) : "error: " + read.error();
}

// An absent value shows as "none" rather than 0, so a case can tell a missing limit from a limit
// of 0: limit 3 shows "3", and {} or a null limit shows "none".
std::string maybe(const std::optional<std::uint64_t>& value) {
    return value ? std::to_string(*value) : "none";
}

// Only the optional unsigned limit is shown; the cases use it for absent, null, negative,
// fractional, too large, string and repeated keys.
const Reader kActivityLimit = [](const platform::AppHandle&, std::string_view json) {
    return outcome(read_get_activity_logs(json), [](const auto& a) { return maybe(a.limit); });
};
const Reader kFolderFiles = [](const platform::AppHandle&, std::string_view json) {
    return outcome(read_list_folder_files(json), [](const auto& a) {
        // Joins the three values with spaces, so {"path":"/p","offset":0} shows "/p 0 none".
        return a.path + " " + std::to_string(a.offset) + " " + maybe(a.limit);
    });
};
// This reader also takes the app handle, because the read carries the scan state along with the
// category (checked at the end of the second test).
const Reader kCategory = [](const platform::AppHandle& app, std::string_view json) {
    return outcome(read_get_scan_results(app, json), [](const auto& a) {
        // The category shows as its JSON text, quotes included, so DevCache shows as
        // "\"DevCache\"" and a null category as none.
        return a.category ? models::to_json(*a.category) : std::string("none");
    });
};
const Reader kStoreKind = [](const platform::AppHandle&, std::string_view json) {
    return outcome(read_list_maintenance_commands(json),
                   [](const auto& a) { return models::to_json(a.store_kind); });
};
// The command name passed here is the one the reader puts into its error texts.
const Reader kPath = [](const platform::AppHandle&, std::string_view json) {
    return outcome(read_path_args("preview_in_finder", json), [](const auto& a) { return a.path; });
};
const Reader kPruneLists = [](const platform::AppHandle& app, std::string_view json) {
    return outcome(read_prune_scan_items(app, json), [](const auto& a) {
        return std::to_string(a.paths.size()) + " paths " + std::to_string(a.ids.size()) + " ids";
    });
};
// Read under the name move_to_trash, which then appears in its errors; it shows only the number of
// paths and whether the run is dry.
const Reader kDelete = [](const platform::AppHandle& app, std::string_view json) {
    return outcome(read_delete_paths("move_to_trash", app, json), [](const auto& a) {
        return std::to_string(a.paths.size()) + (a.dry_run ? " dry" : " real");
    });
};
const Reader kConfig = [](const platform::AppHandle&, std::string_view json) {
    // Only the idle seconds are shown, which is enough to see whether the object form and the
    // array form of the config were each read field by field.
    return outcome(read_save_app_config(json),
                   [](const auto& a) { return std::to_string(a.config.auto_scan_idle_seconds); });
};
const Reader kCleaner = [](const platform::AppHandle&, std::string_view json) {
    return outcome(read_open_browser_cleaner(json), [](const auto& a) {
        // A profile directory that is null or absent shows as "-".
        return models::to_json(a.request.kind) + " " + a.request.profile_directory.value_or("-");
    });
};
const Reader kMaintenance = [](const platform::AppHandle& app, std::string_view json) {
    return outcome(read_run_maintenance_command(app, json),
                   [](const auto& a) { return a.command_id + " in " + a.store_path; });
};

// One row of the table: `what` labels a failure, and `reader` points at one of the Reader
// constants above.
struct Case {
    const char* what;
    const Reader* reader;
    std::string args;
    std::string expected;
};

class ArgumentReaders : public ::testing::Test {
  protected:
    // Both the scan state and the coordinator are supplied, so every reader in the table that
    // looks up state finds it, and the cases fail only on their arguments.
    testing::FakeApp app_{std::make_shared<testing::InlineRuntime>(),
                          {std::make_shared<scan_cache::AppScanState>(),
                           std::make_shared<auto_scan::AutoScanCoordinator>()}};
};

TEST_F(ArgumentReaders, EachKindOfArgumentFollowsTheSharedRules) {
    // Shared fragments of the expected error texts; each prefix names the command and the argument
    // that a group of cases trips on.
    const std::string u64 = ", expected an unsigned 64-bit integer";
    const std::string limit = "error: command get_activity_logs: argument limit: ";
    const std::string offset = "error: command list_folder_files: argument offset: ";
    const std::string category = "error: command get_scan_results: argument category: ";
    const std::string kind = "error: command list_maintenance_commands: argument storeKind: ";
    const std::string config = "error: command save_app_config: argument config: ";
    // The default scan settings, serialised, give the config cases a valid scan value, so each of
    // those cases differs only in the fields around it.
    const std::string config_json = models::to_json(config::AppConfig{}.scan);
    // Some rows pin down less obvious rules. A limit of 2^64 is reported as a floating point
    // value. "first key first" shows that path is read before offset, so the earlier argument's
    // error wins. The old name NodeModules reads as DevCache. An argument value that is no object,
    // or is no JSON at all, has no keys: required arguments come out missing and optional ones
    // none. A million open brackets also end in the missing-path error.
    const std::vector<Case> cases = {
        // Unsigned, optional.
        {"absent", &kActivityLimit, "{}", "none"},
        {"null", &kActivityLimit, R"({"limit":null})", "none"},
        {"whole", &kActivityLimit, R"({"limit":3})", "3"},
        {"largest", &kActivityLimit, R"({"limit":18446744073709551615})", "18446744073709551615"},
        {"negative", &kActivityLimit, R"({"limit":-1})",
         limit + "invalid value: integer `-1`" + u64},
        {"fraction", &kActivityLimit, R"({"limit":1.5})",
         limit + "invalid type: floating point `1.5`" + u64},
        {"2.0", &kActivityLimit, R"({"limit":2.0})",
         limit + "invalid type: floating point `2.0`" + u64},
        {"2^64", &kActivityLimit, R"({"limit":18446744073709551616})",
         limit + "invalid type: floating point `1.8446744073709552e+19`" + u64},
        {"digits", &kActivityLimit, R"({"limit":"3"})", limit + "invalid type: string \"3\"" + u64},
        {"repeated key", &kActivityLimit, R"({"limit":1,"limit":2})",
         limit + "duplicate field `limit`"},
        // Unsigned, required, read after `path`.
        {"offset given", &kFolderFiles, R"({"path":"/p","offset":0})", "/p 0 none"},
        {"offset missing", &kFolderFiles, R"({"path":"/p"})", offset + "missing required value"},
        {"offset null", &kFolderFiles, R"({"path":"/p","offset":null})",
         offset + "invalid type: null" + u64},
        {"offset negative", &kFolderFiles, R"({"path":"/p","offset":-1})",
         offset + "invalid value: integer `-1`" + u64},
        {"offset fraction", &kFolderFiles, R"({"path":"/p","offset":1.5,"limit":"x"})",
         offset + "invalid type: floating point `1.5`" + u64},
        {"first key first", &kFolderFiles, R"({"offset":-1})",
         "error: command list_folder_files: argument path: missing required value"},
        // Enumerations.
        {"category", &kCategory, R"({"category":"DevCache"})", "\"DevCache\""},
        {"old category name", &kCategory, R"({"category":"NodeModules"})", "\"DevCache\""},
        {"category null", &kCategory, R"({"category":null})", "none"},
        {"category in other case", &kCategory, R"({"category":"devcache"})",
         category + "unknown variant `devcache`, expected one of `Dotfiles`, `DevCache`, "
                    "`NodeModules`, `DormantApps`, `AppSupport`, `DeveloperTools`, "
                    "`SystemCache`, `Browser`, `Backups`, `LargeFiles`, `DevStores`, "
                    "`Downloads`, `Trash`"},
        {"category number", &kCategory, R"({"category":5})",
         category + "invalid type: integer `5`, expected enum Category"},
        {"store kind", &kStoreKind, R"({"storeKind":"pnpm"})", "\"pnpm\""},
        {"store kind in other case", &kStoreKind, R"({"storeKind":"Pnpm"})",
         kind + "unknown variant `Pnpm`, expected one of `pnpm`, `npm`, `yarn`, `bun`, `pip`, "
                "`cargo`, `gradle`, `maven`, `cocoapods`, `nvm`, `pyenv`, `rbenv`, "
                "`homebrew`, `go`, `composer`, `docker`"},
        {"store kind missing", &kStoreKind, "{}", kind + "missing required value"},
        // Texts and lists of texts.
        {"path", &kPath, R"({"path":"/a b"})", "/a b"},
        {"path number", &kPath, R"({"path":5})",
         "error: command preview_in_finder: argument path: invalid type: integer `5`, expected "
         "a string"},
        {"both lists", &kPruneLists, R"({"paths":["/a"],"ids":[]})", "1 paths 0 ids"},
        {"ids missing", &kPruneLists, R"({"paths":["/a"]})",
         "error: command prune_scan_items: argument ids: missing required value"},
        {"list of mixed values", &kPruneLists, R"({"paths":["/a",1],"ids":[]})",
         "error: command prune_scan_items: argument paths: invalid type: integer `1`, expected "
         "a string"},
        // Booleans.
        {"flag", &kDelete, R"({"paths":[],"dryRun":true})", "0 dry"},
        {"paths before the flag", &kDelete, "{}",
         "error: command move_to_trash: argument paths: missing required value"},
        {"flag required", &kDelete, R"({"paths":["/a"],"dryRun":null})",
         "error: command move_to_trash: argument dryRun: invalid type: null, expected a boolean"},
        {"flag as text", &kDelete, R"({"paths":[],"dryRun":"true"})",
         "error: command move_to_trash: argument dryRun: invalid type: string \"true\", expected "
         "a boolean"},
        // Records, through their field tables.
        {"config", &kConfig,
         R"({"config":{"version":0,"scan":)" + config_json +
             R"(,"autoScanEnabled":true,"autoScanIdleSeconds":60,"autoScanIntervalSeconds":9}})",
         "60"},
        {"config as array", &kConfig, R"({"config":[1,)" + config_json + R"(,false,61,9]})", "61"},
        {"config short of a key", &kConfig,
         R"({"config":{"version":1,"scan":)" + config_json +
             R"(,"autoScanEnabled":true,"autoScanIntervalSeconds":9}})",
         config + "missing field `autoScanIdleSeconds`"},
        {"config text", &kConfig, R"({"config":"{}"})",
         config + "invalid type: string \"{}\", expected struct AppConfig"},
        {"cleaner request", &kCleaner, R"({"request":{"kind":"firefox","profileDirectory":null}})",
         "\"firefox\" -"},
        {"cleaner request of an unknown browser", &kCleaner, R"({"request":{"kind":"netscape"}})",
         "error: command open_browser_cleaner: argument request: unknown variant `netscape`, "
         "expected one of `chrome`, `edge`, `brave`, `arc`, `vivaldi`, `chromium`, `opera`, "
         "`firefox`, `safari`"},
        {"three keys", &kMaintenance,
         R"({"storeKind":"npm","commandId":"npm-cache-verify","storePath":"/s"})",
         "npm-cache-verify in /s"},
        {"three keys, last missing", &kMaintenance, R"({"storeKind":"npm","commandId":"x"})",
         "error: command run_maintenance_command: argument storePath: missing required value"},
        // An argument value that is no object has no keys.
        {"array", &kPruneLists, "[[],[]]",
         "error: command prune_scan_items: argument paths: missing required value"},
        {"null value", &kPath, "null",
         "error: command preview_in_finder: argument path: missing required value"},
        {"not JSON", &kPath,
         "{\"path\":", "error: command preview_in_finder: argument path: missing required value"},
        {"nothing required", &kCategory, "[\"DevCache\"]", "none"},
        {"hostile nesting", &kPath, "{\"path\":" + std::string(1000000, '['),
         "error: command preview_in_finder: argument path: missing required value"},
    };
    // Every case runs against the fixture's handle, and a failure prints the case's label and its
    // input.
    for (const Case& c : cases)
        EXPECT_EQ((*c.reader)(app_.handle, c.args), c.expected) << c.what << ": " << c.args;
}

TEST(ArgumentReaderState, MissingStateIsNamedAfterTheArguments) {
    testing::FakeApp bare;
    const auto state_only = std::make_shared<scan_cache::AppScanState>();
    // Here the scan state is present but the coordinator is null, so a reader that needs only the
    // state can still succeed.
    testing::FakeApp without_coordinator(std::make_shared<testing::InlineRuntime>(),
                                         {state_only, nullptr});
    // The error names the state by its own argument name: "state" for get_cached_scan, but
    // "scanState" for empty_trash.
    EXPECT_EQ(read_get_cached_scan(bare.handle, "{}").error(),
              "command get_cached_scan: state state: not managed");
    // With a valid dryRun the read goes on to the state and fails there; the next check gives {}
    // and gets the argument error instead.
    EXPECT_EQ(read_empty_trash(bare.handle, R"({"dryRun":false})").error(),
              "command empty_trash: state scanState: not managed");
    // The arguments are read first.
    EXPECT_EQ(read_empty_trash(bare.handle, "{}").error(),
              "command empty_trash: argument dryRun: missing required value");
    // The scan state is present in this app, so the first missing state reported is the
    // coordinator.
    EXPECT_EQ(read_delete_paths("delete_permanently", without_coordinator.handle,
                                R"({"paths":[],"dryRun":false})")
                  .error(),
              "command delete_permanently: state coordinator: not managed");
    // get_scan_results needs only the scan state, so the read succeeds without a coordinator.
    auto read = read_get_scan_results(without_coordinator.handle, "{}");
    ASSERT_TRUE(read);
    // The read carries the very shared pointer the app was given, and not a separate state.
    EXPECT_EQ(read->state, state_only);
}

}  // namespace
}  // namespace brindle::commands
