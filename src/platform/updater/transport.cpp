/*
 * Performs HTTPS GET requests with libcurl and streams each response body into a caller's
 * BodyReceiver. https_get checks the address, sets scheme, certificate, redirect, time and size
 * limits on one easy handle, and points libcurl's write callback at a Transfer on its own stack.
 * on_write passes each chunk to Transfer::piece, which on the first chunk checks the status and
 * announced length and starts the receiver. A refusal is stored in Transfer::failure and returned
 * to libcurl as a write error; after curl_easy_perform, that stored text takes precedence over
 * libcurl's code.
 */
#include "platform/updater/transport.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace brindle::platform::updater {
namespace {

// Redirect hops allowed per request; each hop is also limited to https by
// CURLOPT_REDIR_PROTOCOLS_STR.
constexpr long kMaxRedirects = 5;

void init_curl() {
    // curl_global_init must run before other libcurl use and is not thread-safe, so call_once runs
    // it a single time for all threads.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// These let unique_ptr free each libcurl handle on every return path.
struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// The state of one request, reached from libcurl's write callback.
struct Transfer {
    // The receiver is held by reference and must outlive the transfer; https_get keeps both in its
    // own frame for the whole request.
    Transfer(CURL* easy_handle, BodyReceiver& body, std::uint64_t cap)
        : easy(easy_handle), receiver(body), max_bytes(cap) {}

    CURL* easy;
    BodyReceiver& receiver;
    std::uint64_t max_bytes;
    // Counts the bytes actually delivered, whatever length was announced, so a body that announces
    // less, or nothing, is still held to max_bytes.
    std::uint64_t received = 0;
    bool started = false;
    // Empty means no failure; https_get reads it after curl_easy_perform.
    std::string failure;

    bool fail(std::string text) {
        failure = std::move(text);
        return false;
    }

    std::string too_large() const {
        return "the response is larger than " + std::to_string(max_bytes) + " bytes";
    }

    // Checks the status and starts the receiver before the first piece of the final response.
    bool start() {
        // started is set before any check, so receiver.start runs at most once. A failed start is
        // reported through failure, which https_get tests before it calls start again.
        if (started) return true;
        started = true;
        long status = 0;
        // This is the status of the last response received; if no response arrived it stays 0,
        // which also fails the range test.
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299)
            return fail("the server answered HTTP " + std::to_string(status));
        // libcurl reports -1 when no length was announced, and the receiver then gets nullopt.
        // Example: Content-Length 2000 with max_bytes 1000 fails before the receiver starts.
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        std::optional<std::uint64_t> announced;
        if (length >= 0) announced = static_cast<std::uint64_t>(length);
        if (announced && *announced > max_bytes) return fail(too_large());
        if (auto started_ok = receiver.start(announced); !started_ok)
            return fail(std::move(started_ok.error()));
        return true;
    }

    bool piece(std::string_view bytes) {
        if (!start()) return false;
        received += bytes.size();
        // The running total is tested before the piece reaches the receiver, so the receiver never
        // gets bytes past the cap. Example: with a cap of 10, pieces of 6 and 6 reach 12 and the
        // second piece fails.
        if (received > max_bytes) return fail(too_large());
        if (auto taken = receiver.piece(bytes); !taken) return fail(std::move(taken.error()));
        return true;
    }
};

std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    // libcurl documents size as always 1, so the product is the chunk's length.
    const std::size_t bytes = size * count;
    // Anything but the count handed in makes libcurl stop with a write error.
    return transfer.piece(std::string_view(data, bytes)) ? bytes : CURL_WRITEFUNC_ERROR;
}

}  // namespace

// Parsed with libcurl's URL API rather than by prefix, so relative, hostless or malformed text
// fails; with flags 0 the scheme must be written out.
bool is_https_address(std::string_view url) {
    init_curl();
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle) return false;
    const std::string text(url);
    // A NUL would end the text at c_str() and leave the parser only a prefix, so such text is
    // refused.
    if (text.find('\0') != std::string::npos) return false;
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
    char* scheme = nullptr;
    char* host = nullptr;
    const bool has_scheme = curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK;
    const bool has_host = curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK;
    const bool https = has_scheme && has_host && std::string_view(scheme) == "https" &&
                       host != nullptr && *host != '\0';
    // curl_free takes null, so both pointers are freed whichever get failed.
    curl_free(scheme);
    curl_free(host);
    return https;
}

std::expected<void, std::string> https_get(std::string_view url, const TransportOptions& options,
                                           BodyReceiver& receiver) {
    if (!is_https_address(url))
        return std::unexpected(std::string(url) + " is not an HTTPS address");
    init_curl();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return std::unexpected(std::string("could not start a request"));
    CURL* e = easy.get();
    const std::string address(url);
    // libcurl fills this with a description when a request fails; zeroing it lets an empty buffer
    // be told apart, and it must outlive the perform call.
    char error[CURL_ERROR_SIZE] = {};
    Transfer transfer(e, receiver, options.max_bytes);

    curl_easy_setopt(e, CURLOPT_URL, address.c_str());
    // Together these restrict both the first request and every redirect target to https.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 requires the certificate to name the host being contacted.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, options.ca_file.c_str());
    // Signals are no way to end a request on a thread of a pool.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Zero sets no limit and leaves libcurl's default of none.
    if (options.total_timeout.count() > 0)
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count()));
    if (options.stall_timeout.count() > 0) {
        // A limit of 1 byte per second held for stall_timeout seconds: a stall that long ends the
        // request.
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME,
                         static_cast<long>(options.stall_timeout.count()));
    }
    // libcurl's own cap acts on an announced length and fails with CURLE_FILESIZE_EXCEEDED, which
    // below gets the same text as Transfer's check.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Brindle");
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);

    const CURLcode code = curl_easy_perform(e);
    // Tested first: a callback refusal surfaces as a generic write error, whose text would hide
    // the receiver's reason.
    if (!transfer.failure.empty()) return std::unexpected(transfer.failure);
    if (code == CURLE_FILESIZE_EXCEEDED) return std::unexpected(transfer.too_large());
    if (code != CURLE_OK)
        return std::unexpected(std::string(error[0] != '\0' ? error : curl_easy_strerror(code)));
    // An empty body calls no write callback.
    if (!transfer.start()) return std::unexpected(transfer.failure);
    return {};
}

std::expected<std::string, std::string> https_get_body(std::string_view url,
                                                       const TransportOptions& options) {
    // Accepts any announced length; Transfer still bounds the body by max_bytes.
    struct Collector final : BodyReceiver {
        std::string body;
        std::expected<void, std::string> start(std::optional<std::uint64_t>) override { return {}; }
        std::expected<void, std::string> piece(std::string_view bytes) override {
            body.append(bytes);
            return {};
        }
    } collector;
    if (auto got = https_get(url, options, collector); !got) return std::unexpected(got.error());
    return std::move(collector.body);
}

}  // namespace brindle::platform::updater
