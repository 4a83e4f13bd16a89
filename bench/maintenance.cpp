// brindle-bench maintenance: one package-store maintenance command, run as the interface runs it.

#include <string>

#include "command.hpp"
#include "dev_stores/maintenance.hpp"
#include "json/strict.hpp"
#include "models/json.hpp"

namespace brindle::bench {
namespace {

int maintenance_command(std::span<const std::string_view> args) {
    if (args.size() != 3) return fail("usage: maintenance KIND ID PATH");
    auto kind = models::from_value<models::StoreKind>(json::Value(std::string(args[0])));
    if (!kind) return fail("KIND: " + kind.error());
    // A command that ran is a result whatever its exit status; only a run that did not
    // happen is an error.
    auto result = dev_stores::maintenance::run(*kind, args[1], args[2]);
    if (!result) return fail(result.error());
    return succeed(models::to_json(*result));
}

BRINDLE_BENCH_COMMAND("maintenance", "maintenance KIND ID PATH", maintenance_command);

}  // namespace
}  // namespace brindle::bench
