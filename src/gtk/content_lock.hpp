#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "gtk/gobject.hpp"
#include "manifest/context.hpp"

namespace brindle::gtk {

// The window's content lock on its web view: navigations in every frame only to our own origin
// (the development server's in a development build), loads of any other address blocked by a
// content filter, no new windows, no drops, no context menu, developer extras as the manifest
// says.
class ContentLock {
  public:
    explicit ContentLock(std::shared_ptr<const manifest::AppContext> context);
    ContentLock(const ContentLock&) = delete;
    ContentLock& operator=(const ContentLock&) = delete;

    // The settings a locked view is built with.
    ObjectRef<WebKitSettings> settings() const;
    // Holds `view` to the lock for as long as both exist.
    void attach(WebKitWebView* view);

    // Compiles the content filter into the filter store in `store_dir` (once: a stored filter of
    // the same rules is loaded), adds it to `content`, then calls `ready` on the main thread.
    // Nothing may load before: a filter that cannot be had never calls `ready`, and says why on
    // standard error.
    void install_filter(const std::filesystem::path& store_dir, WebKitUserContentManager* content,
                        std::function<void()> ready);

    // Whether the lock lets a frame go to `uri`, in a development build or not.
    static bool navigation_allowed(const manifest::AppContext& context, const char* uri,
                                   bool development_build);
    // Whether `uri` is of our own origin: the lock's scheme, the host "localhost", nothing else
    // in the authority.
    static bool is_own_origin(const manifest::AppContext& context, std::string_view uri);
    // The content filter's rules (WebKit's content-blocker JSON): every load blocked but our own
    // origin's, and the development server's in a development build.
    static std::string filter_rules(const manifest::AppContext& context, bool development_build);

    // How many navigations the lock has refused, in any frame.
    int refused_navigations() const { return refused_navigations_; }

  private:
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data);

    std::shared_ptr<const manifest::AppContext> context_;
    ObjectRef<GSignalGroup> signals_;
    int refused_navigations_ = 0;
};

}  // namespace brindle::gtk
