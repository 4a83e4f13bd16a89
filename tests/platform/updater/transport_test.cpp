/*
 * Tests https_get_body and is_https_address against a loopback HTTPS server, trusted through its
 * own certificate given as the CA file, and a plain-HTTP server for the addresses that must be
 * refused. add_routes gives the HTTPS server one route per behaviour: a normal body, an empty
 * body, a 404, redirects, oversized and truncated bodies, and a handler that never answers. A
 * table of cases fetches each route with a 1000-byte cap and checks either the exact body or a
 * fragment of the error. Further cases drop the CA file, ask for plain HTTP directly and shorten
 * the total timeout against the silent route.
 */
#include "platform/updater/transport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/release_server.hpp"

namespace brindle::platform::updater {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackServer;

// Options that trust only the loopback server's certificate, with a 20 s overall limit, a
// value-initialised stall_timeout and a default cap of 1024 * 1024 = 1048576 bytes.
TransportOptions trusting(std::uint64_t max_bytes = 1024 * 1024) {
    return {.ca_file = LoopbackServer::certificate().string(),
            .total_timeout = 20s,
            .stall_timeout = {},
            .max_bytes = max_bytes};
}

// The routes the cases below ask for.
void add_routes(LoopbackServer& server, const std::string& plain_url) {
    // In each test, routes are registered here before server.start().
    auto& routes = server.routes();
    routes.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hello", "text/plain");
    });
    routes.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("", "text/plain");
    });
    routes.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("not here", "text/plain");
    });
    // Redirects to /ok on the same HTTPS server, so a redirect that stays on HTTPS is followed and
    // yields "hello".
    routes.Get("/to-https", [&server](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(server.url("/ok"));
    });
    // plain_url is captured by value because the caller's string can go out of scope; following
    // this redirect onto plain HTTP must fail with an error naming "http".
    routes.Get("/to-http", [plain_url](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(plain_url);
    });
    // A relative redirect to itself, so the client can only stop on its own redirect limit, with
    // an error mentioning "redirect".
    routes.Get("/loop",
               [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    // Blocks in server.hold() without writing a response, so only the client's total_timeout can
    // end the request.
    routes.Get("/silent",
               [&server](const httplib::Request&, httplib::Response&) { server.hold(); });
    routes.Get("/large", [](const httplib::Request&, httplib::Response& res) {
        // Sends 2000 bytes with a Content-Length, twice the 1000-byte cap used by the table.
        res.set_content(std::string(2000, 'x'), "text/plain");
    });
    // No length announced: the cap holds on the bytes that arrive.
    routes.Get("/large-chunked", [](const httplib::Request&, httplib::Response& res) {
        // Four writes of 500 bytes give 2000 bytes in all.
        res.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
            const std::string piece(500, 'x');
            for (int i = 0; i < 4; ++i) sink.write(piece.data(), piece.size());
            sink.done();
            return true;
        });
    });
    // Announces 1000 bytes, sends 400 and hangs up.
    routes.Get("/truncated", [](const httplib::Request&, httplib::Response& res) {
        // Announces 1000 bytes but writes only 400; returning false ends the provider, and 1000 -
        // 400 = 600 is the count in the expected error.
        res.set_content_provider(1000, "application/octet-stream",
                                 [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                     const std::string piece(400, 'x');
                                     sink.write(piece.data(), piece.size());
                                     return false;
                                 });
    });
}

struct TransportCase {
    const char* path;
    // Compared only when expected_error is empty.
    std::string expected_body;   // when it succeeds
    std::string expected_error;  // a part of the error text; empty: succeeds
};

TEST(HttpsTransport, FetchesOverTrustedHttpsAndRefusesEverythingElse) {
    LoopbackServer plain(LoopbackServer::Scheme::Http);
    plain.routes().Get("/ok", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("plain", "text/plain");
    });
    plain.start();
    LoopbackServer server;
    add_routes(server, plain.url("/ok"));
    server.start();

    const TransportCase cases[] = {
        {"/ok", "hello", ""},
        {"/empty", "", ""},
        {"/to-https", "hello", ""},
        {"/missing", "", "the server answered HTTP 404"},
        {"/to-http", "", "http"},
        {"/loop", "", "redirect"},
        {"/large", "", "the response is larger than 1000 bytes"},
        {"/large-chunked", "", "the response is larger than 1000 bytes"},
        {"/truncated", "", "transfer closed with 600 bytes remaining"},
    };
    for (const TransportCase& c : cases) {
        SCOPED_TRACE(c.path);
        // Each fetch is capped at 1000 bytes, so the 5-byte "hello" passes and both 2000-byte
        // routes fail.
        auto body = https_get_body(server.url(c.path), trusting(1000));
        if (c.expected_error.empty()) {
            ASSERT_TRUE(body) << body.error();
            EXPECT_EQ(*body, c.expected_body);
        } else {
            ASSERT_FALSE(body) << *body;
            // Only a fragment is matched, so the rest of the error text may vary.
            EXPECT_NE(body.error().find(c.expected_error), std::string::npos) << body.error();
        }
    }

    // The certificate is checked: the system's store does not know it.
    TransportOptions untrusted = trusting();
    // With no CA file the client falls back to the system store, which cannot verify the loopback
    // certificate.
    untrusted.ca_file.clear();
    EXPECT_FALSE(https_get_body(server.url("/ok"), untrusted));

    // Never plain HTTP, not even when asked for directly.
    auto direct = https_get_body(plain.url("/ok"), trusting());
    ASSERT_FALSE(direct);
    // Refused before connecting, with the exact address echoed in the message.
    EXPECT_EQ(direct.error(), plain.url("/ok") + " is not an HTTPS address");
}

TEST(HttpsTransport, ASilentServerFailsAtTheTimeLimit) {
    LoopbackServer server;
    add_routes(server, "");
    server.start();
    TransportOptions options = trusting();
    // 300 ms is far below the 20 s default, so the error must come from this limit.
    options.total_timeout = 300ms;
    const auto started = std::chrono::steady_clock::now();
    auto body = https_get_body(server.url("/silent"), options);
    ASSERT_FALSE(body);
    EXPECT_NE(body.error().find("timed out"), std::string::npos) << body.error();
    // Far under any server-side limit: the time limit ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
}

TEST(HttpsTransport, KnowsHttpsAddresses) {
    EXPECT_TRUE(is_https_address("https://example.com/release/latest.json"));
    // The scheme is matched without regard to case.
    EXPECT_TRUE(is_https_address("HTTPS://example.com/"));
    for (const char* bad : {"http://example.com/", "file:///etc/passwd", "example.com/x",
                            "https://", "", "ftp://example.com/"}) {
        EXPECT_FALSE(is_https_address(bad)) << bad;
    }
}

}  // namespace
}  // namespace brindle::platform::updater
