#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "support/temp_home.hpp"

namespace brindle::testing {

// A server of the test's own on 127.0.0.1 at a free port: HTTPS with a self-signed certificate
// for 127.0.0.1 and localhost that only a client given `certificate()` trusts, or plain HTTP.
// Add routes, then `start`; the destructor stops it.
class LoopbackServer {
  public:
    enum class Scheme { Https, Http };
    explicit LoopbackServer(Scheme scheme = Scheme::Https);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& routes() { return *server_; }
    void start();
    // The address of `path` on this server.
    std::string url(std::string_view path) const;

    // Keeps a handler waiting until `release_held` or the server stops: a server that does not
    // answer.
    void hold();
    void release_held();
    // Keeps a handler waiting for `time`, or less once held handlers are released: a server that
    // answers slowly. False once they are.
    bool pause(std::chrono::milliseconds time);

    // The PEM file of the certificate the HTTPS servers present (made once per test process).
    static const std::filesystem::path& certificate();

  private:
    std::unique_ptr<httplib::Server> server_;
    std::string scheme_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable released_changed_;
    bool released_ = false;
};

// Signs files with minisign (Debian's) under a key pair of the test's own, made in a folder
// that lives as long as the object.
class MinisignKey {
  public:
    MinisignKey();
    MinisignKey(const MinisignKey&) = delete;
    MinisignKey& operator=(const MinisignKey&) = delete;

    // The public-key file in the updater's form (Base64 of the file).
    std::string pubkey() const;
    // The text of the signature file for `bytes`: "ED" (prehashed) unless `legacy`, which gives
    // "Ed"; `trusted_comment` as given.
    std::string sign(const std::string& bytes, bool legacy = false,
                     const std::string& trusted_comment = "timestamp:0\tfile:brindle") const;

  private:
    TempDir dir_;
};

// The trusted comment a release's signature carries: the fields minisign writes beside the
// release's ("timestamp:0", "file:brindle", "brindle VERSION PLATFORM", tab-separated).
std::string release_comment(const std::string& version,
                            const std::string& platform = "linux-x86_64");

// A program of the machine the tests run on that says "new", and "brindle VERSION" when run with
// --version, followed by `padding` bytes that take it past a few progress steps: a build an
// update may bring. `probe` is the update probe (tests/probes/update_build_probe.cpp) as one of
// its builds makes it.
std::string update_build(const std::string& version, std::size_t padding = 200 * 1024,
                         const std::filesystem::path& probe = BRINDLE_UPDATE_BUILD_PROBE_PATH);

// The first `count` bytes of the file at `path` (all of it when shorter): a build cut short.
std::string first_bytes(const std::filesystem::path& path, std::size_t count);

// A release manifest in the updater's format with one build, for linux-x86_64; `notes` is JSON
// text (a string or null).
std::string release_manifest_json(const std::string& version, const std::string& url,
                                  const std::string& signature,
                                  const std::string& notes = R"("- Faster scans")");

}  // namespace brindle::testing
