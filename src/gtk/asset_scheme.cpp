/*
 * Serves the embedded assets to WebKit over a custom scheme. register_on installs serve for the
 * scheme of the main window's content lock and marks that scheme secure and CORS-enabled. It hands
 * serve a heap-held shared_ptr to the context, which WebKit's destroy callback deletes. Each
 * request gets an Answer from answer. serve then streams that Answer's body without copying it, by
 * tying the Answer's lifetime to the GBytes that wraps it.
 */
#include "gtk/asset_scheme.hpp"

#include <utility>

#include "gtk/content_lock.hpp"

namespace brindle::gtk {

AssetScheme::Answer AssetScheme::answer(const manifest::AppContext& context, std::string_view uri,
                                        const char* path) {
    // A foreign origin, a null path, an unknown asset or a failed read each give a
    // value-initialised Answer.
    if (!ContentLock::is_own_origin(context, uri) || path == nullptr) return {};
    // The entry supplies the MIME type, and get supplies the bytes, so both must succeed.
    const manifest::AssetEntry* entry = context.assets.find(path);
    if (entry == nullptr) return {};
    auto bytes = context.assets.get(path);
    if (!bytes) return {};
    return Answer{200, std::string(entry->mime_type), std::move(*bytes)};
}

void AssetScheme::register_on(WebKitWebContext* web_context,
                              std::shared_ptr<const manifest::AppContext> context) {
    const std::string scheme = context->window("main")->content_lock.scheme;
    // The heap shared_ptr keeps the context alive for as long as the registration holds it.
    webkit_web_context_register_uri_scheme(
        web_context, scheme.c_str(), &AssetScheme::serve,
        new std::shared_ptr<const manifest::AppContext>(std::move(context)),
        [](gpointer p) { delete static_cast<std::shared_ptr<const manifest::AppContext>*>(p); });
    // Module scripts and the stylesheet are requested with `crossorigin`, so the scheme is
    // CORS-enabled as well as secure.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void AssetScheme::serve(WebKitURISchemeRequest* request, gpointer data) {
    // The user data points at a shared_ptr, hence the double dereference.
    const auto& context = **static_cast<std::shared_ptr<const manifest::AppContext>*>(data);
    // The Answer lives on the heap so that its body outlives this call. The GBytes free function
    // deletes the whole Answer once the last reference drops.
    auto* found = new Answer(answer(context, webkit_uri_scheme_request_get_uri(request),
                                    webkit_uri_scheme_request_get_path(request)));
    g_autoptr(GBytes) body = g_bytes_new_with_free_func(
        found->body.data(), found->body.size(), [](gpointer p) { delete static_cast<Answer*>(p); },
        found);
    const auto size = static_cast<gint64>(g_bytes_get_size(body));
    // The stream and the response take their own references. g_autoptr only drops this function's
    // references at scope exit.
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(body);
    g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(found->status),
                                          found->status == 200 ? "OK" : "Not Found");
    webkit_uri_scheme_response_set_content_type(response, found->mime_type.c_str());
    // The page sees the type as a header too; nothing else is sent, no policy above all.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", found->mime_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    // Hands the response to WebKit, which completes the request.
    webkit_uri_scheme_request_finish_with_response(request, response);
}

}  // namespace brindle::gtk
