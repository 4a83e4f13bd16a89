#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

// HTTPS requests of the updater, on libcurl: HTTPS only, redirects only to HTTPS, certificates
// and host names checked, a size cap and time limits. Safe from any thread; each request blocks
// its caller until it ends.
namespace brindle::platform::updater {

struct TransportOptions {
    // A file of PEM certificates to trust in place of the system's store, for a server of a
    // test's own; the checks themselves stay on.
    std::string ca_file{};
    // The whole request's limit, redirects included; none when zero.
    std::chrono::milliseconds total_timeout{0};
    // A request that receives nothing for this long fails; none when zero.
    std::chrono::seconds stall_timeout{0};
    // A body longer than this fails, whether its length is announced or not.
    std::uint64_t max_bytes = 0;
};

// Where a response body goes. A failure stops the request with its text.
class BodyReceiver {
  public:
    virtual ~BodyReceiver() = default;
    // Once, before the first piece: the body's length when the server announced it.
    virtual std::expected<void, std::string> start(std::optional<std::uint64_t> length) = 0;
    virtual std::expected<void, std::string> piece(std::string_view bytes) = 0;
};

// Whether `url` is an absolute https: address with a host.
bool is_https_address(std::string_view url);

// GETs `url` and hands a successful (2xx) response's body to `receiver`; `start` is called even
// for an empty body. Fails with the cause: "<url> is not an HTTPS address", an answer that is not
// 2xx as "the server answered HTTP <status>", a body over the cap as "the response is larger than
// <max> bytes", or libcurl's description (a time-out, a refused certificate, a redirect to
// another scheme, a cut connection).
std::expected<void, std::string> https_get(std::string_view url, const TransportOptions& options,
                                           BodyReceiver& receiver);

// GETs `url` and returns its whole body, as `https_get`.
std::expected<std::string, std::string> https_get_body(std::string_view url,
                                                       const TransportOptions& options);

}  // namespace brindle::platform::updater
