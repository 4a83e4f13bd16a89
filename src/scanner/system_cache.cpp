/*
 * Lists removable entries directly inside the user's cache, log and saved-state folders.
 * Never-touch, excluded and out-of-scope paths are skipped, along with logs younger than 30 days
 * and names that seem to belong to a running program, taken once per scan from `ps -axo comm=` as
 * lower-case names. Each remaining entry becomes one SystemCache item marked Remove.
 */
#include "scanner/system_cache.hpp"

#include "models/item_id.hpp"
#include "paths/text.hpp"
#include "platform/dir_listing.hpp"
#include "platform/file_stat.hpp"
#include "platform/process.hpp"
#include "scanner/util.hpp"
#include "text/lower.hpp"
#include "text/trim.hpp"

namespace brindle::scanner::system_cache {
namespace {

namespace fs = std::filesystem;

enum class Root : std::uint8_t { Caches, Logs, SavedState };

struct RootSpec {
    Root root;
    std::string_view relative;
    std::string_view fallback;  // the name of an entry whose own name is not valid UTF-8
    std::string_view description;
    std::string_view error_prefix;
};

constexpr RootSpec kRoots[] = {
    {Root::Caches, "Library/Caches", "cache", "User cache folder; macOS/apps recreate as needed.",
     "Caches: "},
    {Root::Logs, "Library/Logs", "log", "Old log data (>30 days); generally safe to remove.",
     "Logs: "},
    {Root::SavedState, "Library/Saved Application State", "state",
     "Saved window state; apps recreate session snapshots.", "Saved state: "},
};

constexpr std::int64_t kMinLogAgeDays = 30;
constexpr std::string_view kSavedStateSuffix = ".savedstate";

std::uint64_t entry_size(const fs::path& path, bool is_directory) {
    if (is_directory) return util::dir_size_cached(path).bytes;
    // An unreadable file counts as 0 bytes rather than failing the scan.
    auto stat = platform::file_stat(path, true);
    return stat ? stat->size : 0;
}

}  // namespace

RunningNames parse_process_list(std::string_view ps_output) {
    RunningNames names;
    while (!ps_output.empty()) {
        const std::size_t end = ps_output.find('\n');
        std::string_view line = ps_output.substr(0, end);
        // When no newline remains the whole rest is consumed, so the last line needs no
        // terminator.
        ps_output.remove_prefix(end == std::string_view::npos ? ps_output.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = text::trim_white_space(line);
        if (line.empty()) continue;
        // ps may print full executable paths; only the part after the last slash is kept, e.g.
        // "/usr/bin/login" yields "login".
        const std::size_t slash = line.rfind('/');
        const std::string_view program =
            slash == std::string_view::npos ? line : line.substr(slash + 1);
        if (!program.empty()) names.insert(text::lower_case(program));
    }
    return names;
}

RunningNames running_program_names() {
    auto ran = platform::run_process({.program = "ps", .args = {"-axo", "comm="}});
    if (!ran) return {};
    return parse_process_list(ran->stdout_text());
}

bool name_looks_running(std::string_view name, const RunningNames& running) {
    std::string key = text::lower_case(text::trim_white_space(name));
    if (key.empty()) return false;
    // Stripping the .savedstate suffix lets a saved-state folder name be compared like a cache
    // name.
    if (key.size() >= kSavedStateSuffix.size() && key.ends_with(kSavedStateSuffix))
        key.resize(key.size() - kSavedStateSuffix.size());
    // A one-character key is never matched whole, to avoid chance hits.
    if (key.size() >= 2 && running.contains(key)) return true;
    if (running.empty()) return false;
    const std::size_t dot = key.rfind('.');
    const std::string_view last =
        dot == std::string::npos ? std::string_view(key) : std::string_view(key).substr(dot + 1);
    // Otherwise the last dot-separated part is tried only if it has four or more characters:
    // "com.example.editor" checks "editor", while "org.x.app" gives "app" and fails the length
    // test.
    return last.size() >= 4 && running.contains(last);
}

CategoryResult scan_system_cache(const fs::path& home, std::span<const std::string> exclude_paths,
                                 ScopeList scope) {
    const RunningNames running = running_program_names();
    const util::ExcludeList excludes(exclude_paths, home);
    const util::NeverTouchTest never_touch(home);
    std::vector<models::ScanItem> items;
    for (const RootSpec& spec : kRoots) {
        const fs::path root = home / spec.relative;
        // A root that does not exist is simply skipped.
        if (!platform::file_stat(root, true)) continue;
        auto children = platform::list_directory(root);
        // A listing failure fails the whole category, discarding items already gathered from
        // earlier roots.
        if (!children) return std::unexpected(std::string(spec.error_prefix) + children.error());
        for (const platform::DirChild& child : *children) {
            // Only directories count under Caches; Logs and saved state accept files too.
            if (spec.root == Root::Caches && !child.is_directory) continue;
            if (never_touch.matches(child.path.native()) || excludes.contains(child.path)) continue;
            if (scope && !util::path_touches_any(child.path, *scope)) continue;
            if (spec.root == Root::Logs) {
                auto age = util::file_age_days(child.path);
                // A log whose age cannot be read is skipped, as is one under 30 days old.
                if (!age || *age < kMinLogAgeDays) continue;
            }
            std::string name = paths::name_or(child.path.native(), spec.fallback);
            if (name_looks_running(name, running)) continue;

            models::ScanItem item;
            item.id = models::new_item_id();
            item.category = models::Category::SystemCache;
            item.name = std::move(name);
            item.path = paths::path_text(child.path.native());
            item.size_bytes = entry_size(child.path, child.is_directory);
            if (auto mtime = util::file_mtime_unix(child.path)) item.last_modified = *mtime;
            item.verdict = models::Verdict::Remove;
            item.description = std::string(spec.description);
            // Only entries whose native path passes text_is_exact are marked deletable; the others
            // are still listed.
            item.is_deletable = paths::text_is_exact(child.path.native());
            item.has_children = false;
            items.push_back(std::move(item));
        }
    }
    return items;
}

}  // namespace brindle::scanner::system_cache
