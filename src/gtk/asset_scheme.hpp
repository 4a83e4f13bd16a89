#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>

#include "manifest/context.hpp"

namespace brindle::gtk {

// The `brindle:` scheme: serves the asset table under brindle://localhost/. No content-security
// policy goes with any answer.
class AssetScheme {
  public:
    struct Answer {
        int status = 404;
        std::string mime_type = "text/plain";
        std::string body;
    };

    // The answer to `uri` with path `path`: the decoded bytes with their MIME type, or 404 for a
    // key outside the table.
    static Answer answer(const manifest::AppContext& context, std::string_view uri,
                         const char* path);

    // Registers the scheme on `web_context` as secure and CORS-enabled, before any view loads.
    static void register_on(WebKitWebContext* web_context,
                            std::shared_ptr<const manifest::AppContext> context);

  private:
    static void serve(WebKitURISchemeRequest* request, gpointer data);
};

}  // namespace brindle::gtk
