#include "dev_stores/maintenance.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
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

// Whether `line` is `prefix` (not empty), then `rest` exactly.
bool has_prefix_then(std::string_view line, std::string_view rest) {
    return line.size() > rest.size() && line.ends_with(rest);
}

// Whether `text` starts with an optional "-" and at least one digit, then `tail`; gives the text
// after `tail`.
std::optional<std::string_view> after_number(std::string_view text, std::string_view tail) {
    if (text.starts_with('-')) text.remove_prefix(1);
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits == 0 || !text.substr(digits).starts_with(tail)) return std::nullopt;
    return text.substr(digits + tail.size());
}

// One line of an interactive shell's complaint that it found no terminal to control.
bool is_job_control_complaint(std::string_view line) {
    // bash: "NAME: no job control in this shell".
    if (has_prefix_then(line, ": no job control in this shell")) return true;
    // bash: "NAME: cannot set terminal process group (N): WHY".
    constexpr std::string_view kPgrp = ": cannot set terminal process group (";
    if (std::size_t at = line.find(kPgrp); at != std::string_view::npos && at > 0) {
        auto why = after_number(line.substr(at + kPgrp.size()), "): ");
        if (why && !why->empty()) return true;
    }
    // dash: "NAME: N: can't access tty; job control turned off".
    constexpr std::string_view kDash = ": can't access tty; job control turned off";
    if (line.ends_with(kDash)) {
        const std::string_view head = line.substr(0, line.size() - kDash.size());
        const std::size_t colon = head.rfind(": ");
        if (colon != std::string_view::npos && colon > 0) {
            auto rest = after_number(head.substr(colon + 2), "");
            if (rest && rest->empty()) return true;
        }
    }
    return false;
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

// The commands running now, each as its kind, id and folder: one command runs once at a time in
// one folder, however many times it is asked for meanwhile (a page that lost track of it).
class RunningCommands {
  public:
    // Holds `key` while it lives, unless another holds it already.
    class Hold {
      public:
        Hold(RunningCommands& owner, std::string key) : owner_(owner), key_(std::move(key)) {
            std::lock_guard lock(owner_.mutex_);
            held_ = owner_.keys_.insert(key_).second;
        }
        ~Hold() {
            if (!held_) return;
            std::lock_guard lock(owner_.mutex_);
            owner_.keys_.erase(key_);
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        bool held() const { return held_; }

      private:
        RunningCommands& owner_;
        std::string key_;
        bool held_ = false;
    };

  private:
    std::mutex mutex_;
    std::set<std::string> keys_;
};

RunningCommands& running_commands() {
    // Never destroyed: detached threads may still run commands while the process exits.
    static auto& running = *new RunningCommands;
    return running;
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

std::string_view without_shell_start_up_complaint(std::string_view stderr_text) {
    // The shell complains while it sets itself up, before its start-up files or the command
    // run, so the complaint is never anywhere but at the start; bash's is two lines.
    for (int line = 0; line < 2; ++line) {
        const std::size_t end = stderr_text.find('\n');
        if (end == std::string_view::npos || !is_job_control_complaint(stderr_text.substr(0, end)))
            break;
        stderr_text.remove_prefix(end + 1);
    }
    return stderr_text;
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

    const std::string root_text = paths::path_text(root->native());
    RunningCommands::Hold running(running_commands(), std::string(models::name(kind)) + '\0' +
                                                          command->id + '\0' + root_text);
    if (!running.held())
        return std::unexpected(std::string(kRunContext) + command->label +
                               " is already running in " + root_text + ".");

    platform::ProcessRequest request{
        .program = shell_program(fallback_shell),
        .args = {"-ilc", command_line(*command)},
        .working_dir = std::move(*root),
        .env = {},
        .output = platform::ChildOutput::kCapture,
        // Without a terminal of its own an interactive shell cannot take the one this process
        // may have been started from; zsh then starts quietly, bash and dash complain (cut below).
        .new_session = true,
        // A tool that hangs is the application's to end when it quits.
        .groups = &platform::child_groups(),
    };
    const auto started = std::chrono::steady_clock::now();
    auto outcome = platform::run_process(request);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    if (!outcome) return std::unexpected(std::string(kRunContext) + outcome.error());

    return models::MaintenanceResult{
        .command_id = std::move(command->id),
        .exit_code = outcome->exit_code,
        .stdout_text = outcome->stdout_text(),
        .stderr_text = std::string(without_shell_start_up_complaint(outcome->stderr_text())),
        .duration_ms = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()),
    };
}

}  // namespace maintenance
}  // namespace brindle::dev_stores
