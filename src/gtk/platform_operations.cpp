#include "gtk/platform_operations.hpp"

#include "gtk/gtk_desktop.hpp"
#include "gtk/texts.hpp"

namespace brindle::gtk {

std::string permission_error_text(std::string_view operation) {
    return std::string(operation) + " not allowed: the window \"main\" has no permission for it";
}

namespace {

// An operation's outcome as its reply: null, or the error text.
CommandResult reply_of(const platform::Outcome<void>& outcome) {
    if (!outcome) return std::unexpected(outcome.error());
    return std::string("null");
}

}  // namespace

void PlatformOperations::run(const std::string& name, std::string, CommandReply reply) {
    if (!desktop_.options().context->capability.admits("main", name)) {
        reply(std::unexpected(permission_error_text(name)));
        return;
    }
    auto window = desktop_.main_window();
    if (name == "platform.window.startDragging") {
        if (!window) return reply(std::unexpected(std::string(kWindowGoneText)));
        return reply(reply_of(window->start_dragging()));
    }
    if (name == "platform.window.toggleMaximize") {
        if (!window) return reply(std::unexpected(std::string(kWindowGoneText)));
        return reply(reply_of(window->toggle_maximize()));
    }
    reply(std::unexpected(std::string(kNotSupportedText)));
}

}  // namespace brindle::gtk
