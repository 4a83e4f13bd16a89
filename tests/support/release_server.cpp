#include "support/release_server.hpp"

#include <unistd.h>

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/files.hpp"
#include "platform/process.hpp"
#include "support/temp_home.hpp"
#include "text/base64.hpp"

namespace brindle::testing {
namespace {

void run_or_throw(const std::string& program, std::vector<std::string> args) {
    auto ran = platform::run_process({.program = program, .args = std::move(args)});
    if (!ran) throw std::runtime_error(program + ": " + ran.error());
    if (ran->exit_code != 0) throw std::runtime_error(program + ": " + ran->stderr_text());
}

// Made once a process and removed with its folder when the process exits. A forked child that
// exits through exit() (a death test's) runs the same static destructors: only the process that
// made the folder removes it, and a child's copy stays reachable, so no leak is reported there.
struct Certificate {
    pid_t owner = ::getpid();
    TempDir* dir = new TempDir;
    std::filesystem::path cert = *dir / "cert.pem";
    std::filesystem::path key = *dir / "key.pem";
    Certificate() {
        try {
            run_or_throw(
                "openssl",
                {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                 "-nodes", "-keyout", key.string(), "-out", cert.string(), "-days", "2", "-subj",
                 "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
        } catch (...) {
            delete dir;
            throw;
        }
    }
    ~Certificate() {
        if (::getpid() == owner) delete dir;
    }
    Certificate(const Certificate&) = delete;
    Certificate& operator=(const Certificate&) = delete;
};

const Certificate& shared_certificate() {
    static const Certificate made;
    return made;
}

}  // namespace

LoopbackServer::LoopbackServer(Scheme scheme) {
    if (scheme == Scheme::Https) {
        const Certificate& made = shared_certificate();
        server_ = std::make_unique<httplib::SSLServer>(made.cert.c_str(), made.key.c_str());
        scheme_ = "https";
    } else {
        server_ = std::make_unique<httplib::Server>();
        scheme_ = "http";
    }
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("no port for the loopback server");
}

LoopbackServer::~LoopbackServer() {
    release_held();
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

void LoopbackServer::start() {
    // The socket already listens: connections made before the loop runs wait in its backlog.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

std::string LoopbackServer::url(std::string_view path) const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void LoopbackServer::hold() {
    std::unique_lock lock(mutex_);
    released_changed_.wait(lock, [&] { return released_; });
}

void LoopbackServer::release_held() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    released_changed_.notify_all();
}

bool LoopbackServer::pause(std::chrono::milliseconds time) {
    std::unique_lock lock(mutex_);
    return !released_changed_.wait_for(lock, time, [&] { return released_; });
}

const std::filesystem::path& LoopbackServer::certificate() { return shared_certificate().cert; }

MinisignKey::MinisignKey() {
    run_or_throw("minisign", {"-G", "-W", "-p", (dir_ / "key.pub").string(), "-s",
                              (dir_ / "key.sec").string()});
}

std::string MinisignKey::pubkey() const { return text::base64_encode(read_text(dir_ / "key.pub")); }

std::string MinisignKey::sign(const std::string& bytes, bool legacy,
                              const std::string& trusted_comment) const {
    const std::filesystem::path file = dir_ / "file";
    write_text(file, bytes);
    std::vector<std::string> args = {
        "-S", "-s", (dir_ / "key.sec").string(), "-m", file.string(), "-t", trusted_comment};
    if (legacy) args.emplace_back("-l");
    run_or_throw("minisign", std::move(args));
    return read_text(dir_ / "file.minisig");
}

std::string release_comment(const std::string& version, const std::string& platform) {
    return "timestamp:0\tfile:brindle\tbrindle " + version + " " + platform;
}

std::string update_build(const std::string& version, std::size_t padding,
                         const std::filesystem::path& probe) {
    // The probe's 64-byte `release`: its marker, then the version it says, ended by a NUL.
    constexpr std::string_view kMarker = "brindle-probe-release:";
    constexpr std::size_t kSlot = 64 - kMarker.size();
    std::string build = read_text(probe);
    const std::size_t at = build.find(kMarker);
    if (at == std::string::npos || version.size() >= kSlot || build.size() - at < 64)
        throw std::runtime_error(probe.string() + " has no room for version " + version);
    std::string slot = version;
    slot.resize(kSlot, '\0');
    build.replace(at + kMarker.size(), kSlot, slot);
    return build + std::string(padding, '\0');
}

std::string first_bytes(const std::filesystem::path& path, std::size_t count) {
    auto file = platform::open_for_reading(path);
    if (!file) throw std::runtime_error(path.string() + ": " + file.error());
    std::string bytes(count, '\0');
    auto read = file->read_up_to(bytes.data(), bytes.size());
    if (!read) throw std::runtime_error(path.string() + ": " + read.error());
    bytes.resize(*read);
    return bytes;
}

std::string release_manifest_json(const std::string& version, const std::string& url,
                                  const std::string& signature, const std::string& notes) {
    nlohmann::ordered_json build = {{"url", url}, {"signature", signature}};
    return R"({"version":")" + version + R"(","notes":)" + notes +
           R"(,"pub_date":"2024-05-02T09:30:00Z","platforms":{"linux-x86_64":)" + build.dump() +
           "}}";
}

}  // namespace brindle::testing
