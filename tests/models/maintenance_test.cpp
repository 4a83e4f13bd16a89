#include "models/maintenance.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "models/json.hpp"

namespace brindle::models {
namespace {

TEST(MaintenanceJson, WritesCommandListsAndResults) {
    const std::vector<MaintenanceCommand> commands = {
        {"prune",
         "Prune store",
         "Removes unreferenced packages.",
         "pnpm",
         {"store", "prune"},
         true,
         false},
        {"none", "l", "d", "c", {}, false, true},
    };
    EXPECT_EQ(to_json_list<MaintenanceCommand>(commands),
              R"([{"id":"prune","label":"Prune store","description":"Removes unreferenced )"
              R"(packages.","command":"pnpm","args":["store","prune"],"confirm":true,)"
              R"("destructive":false},{"id":"none","label":"l","description":"d","command":"c",)"
              R"("args":[],"confirm":false,"destructive":true}])");

    MaintenanceResult killed{"prune", -1, "out\n", "\"err\"\t", 1500};
    EXPECT_EQ(to_json(killed),
              R"({"commandId":"prune","exitCode":-1,"stdout":"out\n","stderr":"\"err\"\t",)"
              R"("durationMs":1500})");
    // Output of a child process may be any bytes.
    MaintenanceResult binary{"x", 0, "\xC3\x28", "", 0};
    EXPECT_EQ(to_json(binary),
              "{\"commandId\":\"x\",\"exitCode\":0,\"stdout\":\"\xEF\xBF\xBD(\",\"stderr\":\"\","
              "\"durationMs\":0}");
}

}  // namespace
}  // namespace brindle::models
