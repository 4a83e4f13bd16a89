#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "gtk/gobject.hpp"
#include "manifest/context.hpp"

namespace brindle::gtk {

// The window's content lock on its web view: navigations in every frame only to our own scheme,
// no new windows, no drops, no context menu, developer extras as the manifest says.
class ContentLock {
  public:
    explicit ContentLock(std::shared_ptr<const manifest::AppContext> context);
    ContentLock(const ContentLock&) = delete;
    ContentLock& operator=(const ContentLock&) = delete;

    // The settings a locked view is built with.
    ObjectRef<WebKitSettings> settings() const;
    // Holds `view` to the lock for as long as both exist.
    void attach(WebKitWebView* view);

    // Whether the lock lets a frame go to `uri`.
    static bool navigation_allowed(const manifest::AppContext& context, const char* uri);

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
