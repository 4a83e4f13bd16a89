#include "dev_stores/maintenance.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dev_stores/registry.hpp"
#include "paths/components.hpp"
#include "paths/text.hpp"
#include "platform/env.hpp"
#include "platform/home.hpp"
#include "platform/process.hpp"
#include "text/lossy.hpp"

namespace brindle::dev_stores {

namespace {

constexpr std::string_view kUnknownStoreKind = "Unknown store kind.";
constexpr std::string_view kRunContext = "run maintenance command: ";

struct TableRow {
    models::StoreKind kind;
    std::string_view id;
    std::string_view label;
    std::string_view description;
    std::string_view command;
    std::vector<std::string_view> args;
};

const std::vector<TableRow>& table() {
    using models::StoreKind;
    // Never destroyed: detached threads may read it while the process exits.
    static const auto& rows = *new std::vector<TableRow>{
        {StoreKind::Pnpm,
         "store_prune",
         "Prune unused packages",
         "Runs `pnpm store prune` \u2014 removes unreferenced packages from the global store. "
         "Active projects re-link or re-download as needed.",
         "pnpm",
         {"store", "prune"}},
        {StoreKind::Npm,
         "cache_clean",
         "Clean cache",
         "Runs `npm cache clean --force` \u2014 clears the npm package cache. npm re-downloads "
         "packages as needed.",
         "npm",
         {"cache", "clean", "--force"}},
        {StoreKind::Yarn,
         "cache_clean",
         "Clean cache",
         "Runs `yarn cache clean` \u2014 clears the Yarn package cache. Yarn re-fetches packages "
         "as needed.",
         "yarn",
         {"cache", "clean"}},
        {StoreKind::Bun,
         "cache_rm",
         "Clear install cache",
         "Runs `bun pm cache rm` \u2014 clears bun's install cache. bun re-downloads packages as "
         "needed.",
         "bun",
         {"pm", "cache", "rm"}},
        {StoreKind::Pip,
         "cache_purge",
         "Purge cache",
         "Runs `pip cache purge` \u2014 clears pip's wheel and HTTP caches. pip re-downloads "
         "packages as needed.",
         "pip",
         {"cache", "purge"}},
        {StoreKind::Cocoapods,
         "cache_clean_all",
         "Clean cache",
         "Runs `pod cache clean --all` \u2014 clears CocoaPods' downloaded pod cache. CocoaPods "
         "re-downloads pods as needed.",
         "pod",
         {"cache", "clean", "--all"}},
    };
    return rows;
}

std::string shell_quote(std::string_view word) {
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

// The detected root of `store` whose path text equals `store_path` component by component.
std::optional<std::filesystem::path> matching_root(const DevStore& store,
                                                   const std::filesystem::path& home,
                                                   std::string_view store_path) {
    const auto wanted = paths::components(store_path);
    for (StoreRoot& root : store.detect(home)) {
        const std::string root_text = paths::path_text(root.path.native());
        if (paths::components(root_text) == wanted) return std::move(root.path);
    }
    return std::nullopt;
}

}  // namespace

std::expected<std::vector<models::MaintenanceCommand>, std::string> maintenance_commands_for(
    models::StoreKind kind) {
    std::unique_ptr<DevStore> store = store_for(kind);
    if (!store) return std::unexpected(std::string(kUnknownStoreKind));
    return store->maintenance_commands();
}

namespace maintenance {

std::string shell_program(std::string_view fallback) {
    std::optional<std::string> shell = platform::env_value("SHELL");
    if (shell && text::is_valid_utf8(*shell)) return std::move(*shell);
    return std::string(fallback);
}

std::vector<models::MaintenanceCommand> table_commands(models::StoreKind kind) {
    std::vector<models::MaintenanceCommand> commands;
    for (const TableRow& row : table()) {
        if (row.kind != kind) continue;
        commands.push_back(models::MaintenanceCommand{
            .id = std::string(row.id),
            .label = std::string(row.label),
            .description = std::string(row.description),
            .command = std::string(row.command),
            .args = std::vector<std::string>(row.args.begin(), row.args.end()),
            .confirm = false,
            .destructive = false,
        });
    }
    return commands;
}

std::string command_line(const models::MaintenanceCommand& command) {
    std::string line = shell_quote(command.command);
    for (const std::string& arg : command.args) line += " " + shell_quote(arg);
    return line;
}

std::expected<models::MaintenanceResult, std::string> run(models::StoreKind kind,
                                                          std::string_view command_id,
                                                          std::string_view store_path,
                                                          std::string_view fallback_shell) {
    std::unique_ptr<DevStore> store = store_for(kind);
    if (!store) return std::unexpected(std::string(kUnknownStoreKind));

    std::optional<models::MaintenanceCommand> command;
    for (models::MaintenanceCommand& offered : store->maintenance_commands()) {
        if (offered.id == command_id) {
            command = std::move(offered);
            break;
        }
    }
    if (!command) return std::unexpected("Unknown maintenance command: " + std::string(command_id));

    // The tools read configuration, and some run code, from their working directory, so the
    // shell only ever starts in a folder the store itself found.
    const std::optional<std::filesystem::path> home = platform::home_dir();
    if (!home) return std::unexpected(std::string("No home directory."));
    std::optional<std::filesystem::path> root = matching_root(*store, *home, store_path);
    if (!root)
        return std::unexpected(std::string(kRunContext) + "The folder is not a detected " +
                               std::string(models::name(kind)) + " store folder.");

    platform::ProcessRequest request{
        .program = shell_program(fallback_shell),
        .args = {"-ilc", command_line(*command)},
        .working_dir = std::move(*root),
        .env = {},
        .output = platform::ChildOutput::kCapture,
    };
    const auto started = std::chrono::steady_clock::now();
    auto outcome = platform::run_process(request);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    if (!outcome) return std::unexpected(std::string(kRunContext) + outcome.error());

    return models::MaintenanceResult{
        .command_id = std::move(command->id),
        .exit_code = outcome->exit_code,
        .stdout_text = outcome->stdout_text(),
        .stderr_text = outcome->stderr_text(),
        .duration_ms = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()),
    };
}

}  // namespace maintenance
}  // namespace brindle::dev_stores
