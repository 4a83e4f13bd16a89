// brindle-bench delete trash|permanent|empty-trash [--dry-run] PATH...: runs a deletion worker
// by hand, printing each `delete_progress` event as it comes and then the result, one JSON
// value a line.

#include <iostream>
#include <string>
#include <vector>

#include "cleaner/empty_trash.hpp"
#include "cleaner/permanent.hpp"
#include "cleaner/trash.hpp"
#include "command.hpp"
#include "events/sink.hpp"
#include "json/strict.hpp"

namespace brindle::bench {
namespace {

constexpr char kUsage[] =
    "usage: brindle-bench delete trash|permanent|empty-trash [--dry-run] PATH...";

// Prints every event as {"event":NAME,"payload":PAYLOAD}.
class PrintingSink final : public events::EventSink {
  public:
    // The name is escaped through json::dump, but the payload is written as given, so it must
    // already be JSON text. The newline keeps events and the final result at one JSON value a
    // line.
    void emit(std::string_view name, std::string_view payload_json) noexcept override {
        std::cout << R"({"event":)" << json::dump(json::Value(std::string(name)))
                  << R"(,"payload":)" << payload_json << "}\n";
    }
};

// The first word picks the worker. --dry-run counts only as the second word; later it is a path,
// so "trash a --dry-run" trashes the paths "a" and "--dry-run" for real.
int run_delete(std::span<const std::string_view> args) {
    if (args.empty()) return fail(kUsage);
    const std::string_view worker = args[0];
    bool dry_run = false;
    std::vector<std::string> paths;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (i == 1 && args[i] == "--dry-run") {
            dry_run = true;
            continue;
        }
        paths.emplace_back(args[i]);
    }
    PrintingSink sink;
    if (worker == "trash") {
        return succeed(models::to_json(cleaner::trash::move_paths_to_trash(paths, dry_run, sink)));
    }
    if (worker == "permanent") {
        return succeed(
            models::to_json(cleaner::permanent::delete_paths_permanently(paths, dry_run, sink)));
    }
    // empty-trash takes no paths, so "empty-trash x" and any unknown worker fall through to the
    // usage error. Only this worker returns its own error; the trash and permanent results are
    // printed whatever they hold.
    if (worker == "empty-trash" && paths.empty()) {
        auto result = cleaner::empty_trash::empty_trash(dry_run, sink);
        if (!result) return fail(result.error());
        return succeed(models::to_json(*result));
    }
    return fail(kUsage);
}

}  // namespace

BRINDLE_BENCH_COMMAND("delete", "delete trash|permanent|empty-trash [--dry-run] PATH...",
                      run_delete);

}  // namespace brindle::bench
