/*
 * Carries out the page's platform operations. run checks the main window's permission for the name
 * first. It then answers at once for the window operations, or hands the work to the blocking pool
 * through run_blocking, which answers from a second task once the first joins. The runtime and the
 * updater are made on first need and kept, unless the application's options already supply them.
 * An admitted name not handled here answers the not-supported text.
 */
#include "gtk/platform_operations.hpp"

#include "gtk/gtk_desktop.hpp"
#include "gtk/texts.hpp"
#include "platform/updater/release.hpp"
#include "platform/updater/updater.hpp"

namespace brindle::gtk {

std::string permission_error_text(std::string_view operation) {
    return std::string(operation) + " not allowed: the window \"main\" has no permission for it";
}

namespace {

// An operation's outcome as its reply: null, or the error text.
CommandResult reply_of(const platform::Outcome<void>& outcome) {
    // Success replies with the JSON text null; a failure passes its error text on unchanged.
    if (!outcome) return std::unexpected(outcome.error());
    return std::string("null");
}

}  // namespace

platform::Runtime& PlatformOperations::runtime() {
    // A runtime from the application wins; otherwise a pooled runtime is made on the first call
    // and reused by every later one.
    if (desktop_.options().runtime) return *desktop_.options().runtime;
    if (!own_runtime_) own_runtime_ = std::make_shared<platform::PooledRuntime>();
    return *own_runtime_;
}

std::shared_ptr<platform::updater::Updater> PlatformOperations::updater(std::string& error) {
    namespace updater = platform::updater;
    const DesktopOptions& options = desktop_.options();
    if (options.updater) return options.updater;
    // A cached updater is returned as it is. With no process image there is nothing to update, so
    // null comes back with error left empty, which run turns into the not-supported text.
    if (updater_ || !options.process_image) return updater_;
    const manifest::AppManifest& manifest = options.context->manifest;
    // Endpoint and pubkey start empty; the manifest's updater entry is read into this config
    // below.
    updater::UpdaterConfig config{.endpoint = {},
                                  .pubkey = {},
                                  .current_version = manifest.version.text(),
                                  .platform = std::string(updater::this_platform()),
                                  .executable = options.process_image->executable};
    const auto entry = manifest.plugins.find("updater");
    if (entry == manifest.plugins.end()) {
        error = "invalid updater configuration: none in the manifest";
        return nullptr;
    }
    // A configuration that fails to read is not cached, so each later call reads the manifest
    // again and gives the same error.
    if (auto read = updater::read_plugin_config(*entry, config); !read) {
        error = read.error();
        return nullptr;
    }
    updater_ = std::make_shared<updater::Updater>(std::move(config));
    return updater_;
}

void PlatformOperations::run_blocking(const std::string& name, Work work, CommandReply reply) {
    platform::Runtime& pool = runtime();
    // The work goes to the blocking pool. A second task spawned on the same runtime waits for it
    // with join and then calls reply, so a failed task is answered with the name's prefix and the
    // runtime's description.
    auto task = pool.spawn_blocking(std::move(work));
    pool.spawn([task = std::move(task), join_text = name + ": ",
                reply = std::move(reply)]() mutable { reply(task.join(join_text)); });
}

void PlatformOperations::run(const std::string& name, std::string args_json, CommandReply reply) {
    // The permission check comes first, so an operation outside the set gets its permission error
    // even when it is one handled below.
    if (!desktop_.options().context->capability.admits("main", name)) {
        reply(std::unexpected(permission_error_text(name)));
        return;
    }
    // Looked up once for both window operations; null when the main window is gone.
    auto window = desktop_.main_window();
    if (name == "platform.window.startDragging") {
        if (!window) return reply(std::unexpected(std::string(kWindowGoneText)));
        return reply(reply_of(window->start_dragging()));
    }
    if (name == "platform.window.toggleMaximize") {
        if (!window) return reply(std::unexpected(std::string(kWindowGoneText)));
        return reply(reply_of(window->toggle_maximize()));
    }
    if (name == "platform.process.restart") {
        if (!desktop_.options().process_image)
            return reply(std::unexpected(std::string(kNotSupportedText)));
        // The lambda captures a copy of the process image, so the pool thread does not read the
        // options.
        return run_blocking(
            name,
            [image = *desktop_.options().process_image]() -> CommandResult {
                auto restarted = platform::updater::restart(image, release_single_instance);
                return std::unexpected(std::move(restarted.error()));
            },
            std::move(reply));
    }
    if (name == "platform.updater.check" || name == "platform.updater.downloadAndInstall") {
        std::string error;
        auto updater = this->updater(error);
        if (!updater) {
            // An empty error means there is no process image, which is told as not supported
            // rather than as a configuration error.
            if (error.empty()) error = kNotSupportedText;
            return reply(std::unexpected(std::move(error)));
        }
        if (name == "platform.updater.check") {
            // The lambda captures the shared updater, which keeps it alive for the task's whole
            // run, and the arguments move into the task.
            return run_blocking(
                name,
                [updater, args = std::move(args_json)]() -> CommandResult {
                    return platform::updater::run_check(*updater, args);
                },
                std::move(reply));
        }
        // The desktop's event sink is captured so the download can send its progress events while
        // it runs on the pool.
        return run_blocking(
            name,
            [updater, sink = desktop_.event_sink()]() -> CommandResult {
                return platform::updater::run_download_and_install(*updater, *sink);
            },
            std::move(reply));
    }
    // Admitted by the permission set but not implemented here.
    reply(std::unexpected(std::string(kNotSupportedText)));
}

}  // namespace brindle::gtk
