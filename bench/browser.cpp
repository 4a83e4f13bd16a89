// brindle-bench browser-profiles / open-cleaner: a browser's profile listing for its cache folder
// in $HOME, and the browser's own cache clearing, as the interface asks for them.

#include <string>

#include "command.hpp"
#include "json/strict.hpp"
#include "models/json.hpp"
#include "platform/home.hpp"
#include "scanner/browser.hpp"
#include "scanner/browser/open.hpp"

namespace brindle::bench {
namespace {

// Needs exactly one PATH. The home directory is resolved before timing starts, so failing there
// prints no wall time; run_timed times only the listing.
int browser_profiles_command(std::span<const std::string_view> args) {
    if (args.size() != 1) return fail("usage: brindle-bench browser-profiles PATH");
    auto home = platform::home_dir();
    if (!home) return fail("Could not resolve user home directory.");
    return run_timed([&]() -> std::expected<models::StoreEntriesResult, std::string> {
        return scanner::browser::list_browser_profiles(*home, args[0]);
    });
}

int open_cleaner_command(std::span<const std::string_view> args) {
    if (args.empty() || args.size() > 2)
        return fail("usage: brindle-bench open-cleaner KIND [PROFILE]");
    // KIND is wrapped as a JSON string and read with models::from_value, so the accepted words are
    // BrowserKind's JSON names; a bad one fails with "KIND: " and the parser's error.
    auto kind = models::from_value<models::BrowserKind>(json::Value(std::string(args[0])));
    if (!kind) return fail("KIND: " + kind.error());
    // With one argument no profile is given; a second word becomes the profile directory.
    models::BrowserCleanerRequest request{*kind, std::nullopt};
    if (args.size() == 2) request.profile_directory = std::string(args[1]);
    // The cleaner's outcome is always printed as JSON with status 0, unless the output cannot be
    // written.
    return succeed(models::to_json(scanner::browser::open::open_cleaner(request)));
}

BRINDLE_BENCH_COMMAND("browser-profiles", "browser-profiles PATH", browser_profiles_command);
BRINDLE_BENCH_COMMAND("open-cleaner", "open-cleaner KIND [PROFILE]", open_cleaner_command);

}  // namespace
}  // namespace brindle::bench
