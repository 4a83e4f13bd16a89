/*
 * Runs a status item that prefers a StatusNotifier host on the session bus and falls back to an
 * XEmbed tray icon when no such host appears. start publishes the D-Bus menu and the notifier,
 * then arms a host wait. If no notifier host registers in time, on_host_wait builds the fallback,
 * and arm_embed_wait gives a tray the same time to embed it, after which the item counts as shown
 * nowhere. Changes from other threads go through apply, which queues them onto the main thread,
 * and close drops every object whose handlers reach this one. A relaunch that comes while the item
 * is still waiting is held until a host settles.
 */
#include "gtk/status_item.hpp"

#include <cstdio>
#include <utility>

#include "gtk/gtk_desktop.hpp"
#include "gtk/pixbuf.hpp"
#include "gtk/texts.hpp"
#include "gtk/work_area.hpp"

namespace brindle::gtk {

namespace {

using namespace std::chrono_literals;
using platform::Outcome;

// The object path of the D-Bus menu, given both to the menu and to the notifier.
constexpr const char* kMenuPath = "/MenuBar";
// The menu item a launch stands in for.
constexpr const char* kOpenItemId = "open";
// How long rect blocks its caller waiting for the main thread.
constexpr auto kRectTimeout = 5s;

// An empty image is no icon at all; any other must fill its size.
std::optional<std::string> icon_error(const platform::RgbaImage& icon) {
    // No bytes and no size at all means the item has no icon, which is allowed.
    if (icon.pixels.empty() && icon.width == 0 && icon.height == 0) return std::nullopt;
    if (is_complete(icon)) return std::nullopt;
    // For example, 100 bytes for a 4 × 4 image gives "icon of 100 bytes is not 4 × 4 RGBA pixels",
    // since 64 bytes would fill it.
    return "icon of " + std::to_string(icon.pixels.size()) + " bytes is not " +
           std::to_string(icon.width) + " × " + std::to_string(icon.height) + " RGBA pixels";
}

}  // namespace

GtkStatusItem::GtkStatusItem(std::weak_ptr<GtkDesktop> desktop, platform::StatusItemSpec spec,
                             StatusItemOptions options)
    : desktop_(std::move(desktop)),
      id_(std::move(spec.id)),
      options_(std::move(options)),
      icon_(std::move(spec.icon)),
      tooltip_(std::move(spec.tooltip)),
      menu_(std::move(spec.menu)),
      menu_on_left_click_(spec.menu_on_left_click),
      on_menu_event_(std::move(spec.on_menu_event)),
      on_click_(std::move(spec.on_click)) {}

Outcome<std::shared_ptr<GtkStatusItem>> GtkStatusItem::create(std::weak_ptr<GtkDesktop> desktop,
                                                              platform::StatusItemSpec spec,
                                                              StatusItemOptions options) {
    // The icon is checked before anything is built, so a bad icon creates nothing.
    if (auto error = icon_error(spec.icon)) return std::unexpected(*error);
    // Owned by a shared_ptr from the start, since apply and rect use weak_from_this and
    // shared_from_this.
    std::shared_ptr<GtkStatusItem> item(
        new GtkStatusItem(std::move(desktop), std::move(spec), std::move(options)));
    // On a failed start the item is dropped here, and its destructor runs close.
    if (auto started = item->start(); !started) return std::unexpected(started.error());
    return item;
}

Outcome<void> GtkStatusItem::start() {
    // Without a session bus only a tray can show the item.
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // A failed bus lookup is not reported: with a null bus the item goes straight to the host wait
    // and then the tray.
    if (bus != nullptr) {
        // The handlers reach this object only while it is open: close() drops what calls them.
        dbus_menu_ = std::make_unique<DbusMenu>(
            kMenuPath, menu_, [this](const std::string& id) { dispatch_menu(id); });
        auto notifier = StatusNotifierItem::create(
            bus, {id_, options_.title, kMenuPath, menu_on_left_click_}, icon_,
            tooltip_.value_or(""),
            {.activate =
                 [this](int x, int y) {
                     // An activation gives only a pointer position in physical pixels; it is kept
                     // as a zero-size rect so that place can put a window there later.
                     activated_at_ = platform::ScreenRect{
                         {static_cast<double>(x), static_cast<double>(y), platform::Unit::Physical},
                         {0, 0, platform::Unit::Physical}};
                     platform::StatusItemEvent event;
                     event.pointer = activated_at_->position;
                     dispatch_click(event);
                 },
             .host_changed = [this](bool registered) { on_notifier_host(registered); }});
        // Without a notifier the D-Bus menu is dropped too, and the item fails to start rather
        // than falling back to a tray.
        if (!notifier) {
            dbus_menu_.reset();
            return std::unexpected(notifier.error());
        }
        notifier_ = std::move(*notifier);
    }
    // Armed with or without a notifier; with none, the wait simply ends in the tray fallback.
    arm_host_wait();
    return {};
}

GtkStatusItem::~GtkStatusItem() { close(); }

void GtkStatusItem::close() {
    // Set first, so queued changes from apply and later choices see the item as closed.
    closed_ = true;
    disarm(host_timer_);
    disarm(embed_timer_);
    // Both timers are removed above, so neither wait can build a fallback after this one is
    // dropped.
    fallback_.reset();
    notifier_.reset();
    dbus_menu_.reset();
}

GtkStatusItem::Host GtkStatusItem::host() const {
    // A registered notifier outranks a tray. Nowhere is reached only after the embed wait has run
    // out; Waiting covers everything before that.
    if (notifier_ && notifier_->registered()) return Host::StatusNotifier;
    if (fallback_ && fallback_->embedded()) return Host::TrayIcon;
    return no_host_ ? Host::Nowhere : Host::Waiting;
}

void GtkStatusItem::relaunched() {
    if (closed_) return;
    // A double-click on a launcher sends the second launch long before the search ends: the
    // window opens once it has, under the item where a tray shows it.
    if (host() == Host::Waiting) {
        open_when_settled_ = true;
        return;
    }
    // With a host, or once none was found, the launch opens the window at once through the open
    // item.
    dispatch_menu(kOpenItemId);
}

std::optional<platform::ScreenRect> GtkStatusItem::place() const {
    std::optional<platform::ScreenRect> rect;
    if (host() == Host::StatusNotifier) {
        // On a StatusNotifier host the only known place is the last activation point, which is
        // cleared when the host leaves.
        rect = activated_at_;
    } else if (fallback_) {
        rect = fallback_->rect();
    }
    if (!rect) return std::nullopt;
    // A host that keeps the item may show it nowhere: a panel hides itself with the monitor it
    // was on, and the item's last known place then lies on no monitor.
    const platform::ScreenPoint middle{rect->position.x + rect->size.width / 2,
                                       rect->position.y + rect->size.height / 2,
                                       rect->position.unit};
    // For example, a tray rect at 100, 0 of size 24 × 24 has its middle at 112, 12; if no monitor
    // holds that point, the item has no place. An activation point has zero size, so its middle is
    // the point itself.
    if (!on_a_monitor(middle)) return std::nullopt;
    return rect;
}

void GtkStatusItem::choose(const std::string& id) {
    if (!closed_) dispatch_menu(id);
}

void GtkStatusItem::dispatch_click(const platform::StatusItemEvent& event) {
    auto desktop = desktop_.lock();
    // Copied: the handler may replace the item's state, or end the process.
    const auto handler = on_click_;
    // Nothing is called once the desktop is gone.
    if (desktop && handler) handler(desktop->handle(), event);
}

void GtkStatusItem::dispatch_menu(const std::string& id) {
    auto desktop = desktop_.lock();
    const auto handler = on_menu_event_;
    if (desktop && handler) handler(desktop->handle(), platform::MenuEvent{id});
}

void GtkStatusItem::on_notifier_host(bool registered) {
    if (registered) {
        // A host took the item: both waits stop and any fallback tray icon is dropped, so only one
        // of them shows it.
        disarm(host_timer_);
        disarm(embed_timer_);
        fallback_.reset();
        // A relaunch held while the item was waiting opens the window now.
        if (std::exchange(open_when_settled_, false)) dispatch_menu(kOpenItemId);
        return;
    }
    // The host left, so its activation point is stale. A fresh host wait starts unless one is
    // already running or a fallback exists.
    activated_at_.reset();
    if (host_timer_ == 0 && !fallback_) arm_host_wait();
}

void GtkStatusItem::arm_host_wait() {
    disarm(host_timer_);
    // The timer is given this as its data, so it must be disarmed before the object goes, as close
    // does.
    host_timer_ = g_timeout_add(static_cast<guint>(options_.host_wait.count()), on_host_wait, this);
}

void GtkStatusItem::disarm(guint& timer) {
    // Zero means no timer; the id is cleared, so a second disarm does nothing.
    if (timer != 0) g_source_remove(timer);
    timer = 0;
}

gboolean GtkStatusItem::on_host_wait(gpointer data) {
    auto* self = static_cast<GtkStatusItem*>(data);
    // Cleared first: the source ends itself by returning G_SOURCE_REMOVE, so its id must not be
    // removed again.
    self->host_timer_ = 0;
    // A host that registered in the meantime, or a fallback that already exists, leaves nothing to
    // do.
    if (self->host() == Host::StatusNotifier || self->fallback_) return G_SOURCE_REMOVE;
    self->fallback_ = std::make_unique<StatusIconFallback>(
        StatusIconFallback::Description{self->id_, self->options_.title, self->menu_on_left_click_},
        self->icon_, self->tooltip_, self->menu_,
        StatusIconFallback::Handlers{
            .click =
                [self](const platform::StatusItemEvent& event) { self->dispatch_click(event); },
            .chosen = [self](const std::string& id) { self->dispatch_menu(id); },
            .embedded_changed =
                [self] {
                    // A tray letting the icon go rearms the embed wait, unless the item is already
                    // marked nowhere. A tray taking it while a relaunch is held opens the window.
                    self->arm_embed_wait();
                    if (self->host() == Host::TrayIcon &&
                        std::exchange(self->open_when_settled_, false))
                        self->dispatch_menu(kOpenItemId);
                }});
    // The tray gets its own wait to embed the new icon.
    self->arm_embed_wait();
    return G_SOURCE_REMOVE;
}

// A tray has the wait to embed the icon, at first and again when one lets it go.
void GtkStatusItem::arm_embed_wait() {
    if (no_host_ || embed_timer_ != 0 || host() != Host::Waiting) return;
    // no_host_ is never cleared, so once one embed wait has run out no other is armed; none is
    // armed while a host shows the item either.
    embed_timer_ =
        g_timeout_add(static_cast<guint>(options_.host_wait.count()), on_embed_wait, this);
}

gboolean GtkStatusItem::on_embed_wait(gpointer data) {
    auto* self = static_cast<GtkStatusItem*>(data);
    self->embed_timer_ = 0;
    if (self->host() != Host::Waiting) return G_SOURCE_REMOVE;
    // From here on, host() gives Nowhere until some host takes the item.
    self->no_host_ = true;
    // A held relaunch opens the window now, since there is nothing left to wait for.
    if (std::exchange(self->open_when_settled_, false)) {
        self->dispatch_menu(kOpenItemId);
        return G_SOURCE_REMOVE;
    }
    // Said only where a launch is still the way to the window: not while it is open (`--open`
    // opened it).
    auto desktop = self->desktop_.lock();
    auto window = desktop ? desktop->main_window() : nullptr;
    if (window && window->gtk_window() != nullptr &&
        gtk_widget_get_visible(GTK_WIDGET(window->gtk_window())))
        return G_SOURCE_REMOVE;
    // %.* bounds the print to the text's size, so the text needs no terminator.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(kNoStatusHostText.size()),
                 kNoStatusHostText.data());
    return G_SOURCE_REMOVE;
}

template <typename Change>
Outcome<void> GtkStatusItem::apply(Change change) {
    auto desktop = desktop_.lock();
    if (!desktop) return std::unexpected(std::string(platform::kMainLoopEndedText));
    // On the main thread the change runs at once. A closed item ignores it, yet the call still
    // succeeds.
    if (desktop->is_main_thread()) {
        if (!closed_) change(*this);
        return {};
    }
    const bool queued =
        desktop->run_on_main([weak = weak_from_this(), change = std::move(change)]() mutable {
            auto self = weak.lock();
            if (self && !self->closed_) change(*self);
        });
    // Fails only when the main loop has ended and takes no more tasks.
    if (!queued) return std::unexpected(std::string(platform::kMainLoopEndedText));
    return {};
}

Outcome<std::optional<platform::ScreenRect>> GtkStatusItem::rect() {
    auto desktop = desktop_.lock();
    if (!desktop) return std::unexpected(std::string(platform::kMainLoopEndedText));
    // The task holds a strong reference, so the item lives until place has been computed on the
    // main thread; the caller waits up to kRectTimeout.
    return platform::AppHandle(desktop, nullptr)
        .run_on_main_sync(
            [self = shared_from_this()]() -> std::optional<platform::ScreenRect> {
                if (self->closed_) return std::nullopt;
                return self->place();
            },
            kRectTimeout);
}

Outcome<void> GtkStatusItem::set_icon(platform::RgbaImage icon) {
    // Checked on the calling thread, so a bad icon fails at once and changes nothing.
    if (auto error = icon_error(icon)) return std::unexpected(*error);
    return apply([icon = std::move(icon)](GtkStatusItem& self) mutable {
        self.icon_ = std::move(icon);
        // The stored icon changes even with neither a notifier nor a fallback, so a fallback built
        // later shows the new one.
        if (self.notifier_) self.notifier_->set_icon(self.icon_);
        if (self.fallback_) self.fallback_->set_icon(self.icon_);
    });
}

// Panels here draw icons in their own colours: there is no template form to switch to.
Outcome<void> GtkStatusItem::set_icon_as_template(bool is_template) {
    // Turning the template form off always succeeds, since it is never on.
    if (is_template) return std::unexpected(std::string(kNotSupportedText));
    return {};
}

Outcome<void> GtkStatusItem::set_tooltip(std::optional<std::string> tooltip) {
    return apply([tooltip = std::move(tooltip)](GtkStatusItem& self) mutable {
        self.tooltip_ = std::move(tooltip);
        // The notifier gets an empty text for no tooltip; the fallback gets the optional itself
        // and clears its tooltip.
        if (self.notifier_) self.notifier_->set_tooltip(self.tooltip_.value_or(""));
        if (self.fallback_) self.fallback_->set_tooltip(self.tooltip_);
    });
}

Outcome<void> GtkStatusItem::set_menu(platform::Menu menu) {
    return apply([menu = std::move(menu)](GtkStatusItem& self) mutable {
        self.menu_ = std::move(menu);
        // The D-Bus menu and the fallback's GTK menu are both rebuilt from the stored menu.
        if (self.dbus_menu_) self.dbus_menu_->set_menu(self.menu_);
        if (self.fallback_) self.fallback_->set_menu(self.menu_);
    });
}

}  // namespace brindle::gtk
