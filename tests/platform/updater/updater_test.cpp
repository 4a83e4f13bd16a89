/*
 * Tests Updater's check and download_and_install end to end against a loopback HTTPS release
 * server whose manifest and build each case swaps in through serve(). The fixture installs a shell
 * script printing "old" in a temporary app folder and serves the build in several ways: announced,
 * chunked, truncated, trickling without end, and held after 64 KiB. It counts manifest and
 * download requests so tests can show which steps reached the network. Most cases then check the
 * reply or the error's prefix, what the installed executable prints and that the folder holds only
 * "brindle". These tests expect download_and_install to refuse unless a preceding check found an
 * update.
 */
#include "platform/updater/updater.hpp"

#include <elf.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "json/strict.hpp"
#include "platform/process.hpp"
#include "platform/updater/install.hpp"
#include "platform/updater/release.hpp"
#include "support/child.hpp"
#include "support/recording_sink.hpp"
#include "support/release_server.hpp"
#include "support/temp_home.hpp"

namespace brindle::platform::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::LoopbackServer;
using testing::release_comment;
using testing::release_manifest_json;
using testing::update_build;

// Output "old\n" from run_installed shows that nothing was installed.
constexpr const char* kOld = "#!/bin/sh\necho old\n";

// The machine of the test's own executable, and another.
std::uint16_t machine_of(const std::string& build) {
    std::uint16_t machine = 0;
    // Reads e_machine from the 64-bit ELF header in host byte order; build must be at least as
    // long as that header.
    std::memcpy(&machine, build.data() + offsetof(Elf64_Ehdr, e_machine), sizeof machine);
    return machine;
}
std::uint16_t another_machine(const std::string& build) {
    // The result always differs from the input: AArch64 maps to x86-64, and every other machine
    // maps to AArch64.
    return machine_of(build) == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
}
std::string machine_name(std::uint16_t machine) {
    // Only two names are known; any machine other than AArch64 is named "x86_64", matching the
    // updater's error text for these two.
    return machine == EM_AARCH64 ? "aarch64" : "x86_64";
}

// `build` as built for another processor: the same program with another machine in its header.
std::string for_another_machine(std::string build) {
    // build is taken by value, so the caller's copy is untouched; only the two header bytes
    // change, so the result must be signed on its own.
    const std::uint16_t other = another_machine(build);
    std::memcpy(build.data() + offsetof(Elf64_Ehdr, e_machine), &other, sizeof other);
    return build;
}

mode_t mode_of(const fs::path& path) {
    struct stat st {};
    // Keeps the permission, setuid, setgid and sticky bits; a file that cannot be stat'ed reads as
    // mode 0.
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The names in `dir`, sorted.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    // Dot files are listed too, so a leftover ".brindle." download shows up in the comparisons
    // against {"brindle"}.
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A release server and an installed copy of the test's executable.
class UpdaterTest : public ::testing::Test {
  protected:
    UpdaterTest() {
        // The old executable starts with mode 0755, which the install is expected to carry over.
        testing::write_text(executable_, kOld);
        fs::permissions(executable_, fs::perms(0755));
        auto& routes = server_.routes();
        routes.Get("/release/latest.json", [this](const httplib::Request&, httplib::Response& res) {
            // The counter is atomic and read by the folder test to prove that a refusing check
            // never asked the server; manifest_ is read under mutex_ because handlers run on
            // server threads while the test calls serve().
            ++manifests_;
            std::lock_guard lock(mutex_);
            res.set_content(manifest_, "application/json");
        });
        // The build, its length announced, noting how the download looks beside the executable
        // while it is under way.
        routes.Get("/brindle", [this](const httplib::Request&, httplib::Response& res) {
            ++downloads_;
            // The body is copied under the lock so the provider lambda owns its own bytes even if
            // serve() runs meanwhile.
            std::string body;
            {
                std::lock_guard lock(mutex_);
                body = served_;
            }
            res.set_content_provider(
                body.size(), "application/octet-stream",
                [this, body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    // A nonzero offset means a piece has already gone out, so the client has
                    // created its download file and its mode can be recorded.
                    if (offset > 0) note_download_modes();
                    const std::size_t piece =
                        std::min<std::size_t>(48 * 1024, body.size() - offset);
                    sink.write(body.data() + offset, piece);
                    return true;
                });
        });
        // Announces the whole build, sends 1000 bytes and hangs up.
        routes.Get("/truncated", [this](const httplib::Request&, httplib::Response& res) {
            // The build is captured by value under the lock; writing its first 1000 bytes assumes
            // the build is at least that long.
            ++downloads_;
            std::lock_guard lock(mutex_);
            res.set_content_provider(
                served_.size(), "application/octet-stream",
                [body = served_](std::size_t, std::size_t, httplib::DataSink& sink) {
                    sink.write(body.data(), 1000);
                    // Returning false ends the response well short of the announced length.
                    return false;
                });
        });
        routes.Get("/brindle-chunked", [this](const httplib::Request&, httplib::Response& res) {
            ++downloads_;
            // No length is announced, so the install's Started event carries no contentLength.
            res.set_chunked_content_provider("application/octet-stream",
                                             [this](std::size_t, httplib::DataSink& sink) {
                                                 std::string body;
                                                 {
                                                     std::lock_guard lock(mutex_);
                                                     body = served_;
                                                 }
                                                 sink.write(body.data(), body.size());
                                                 sink.done();
                                                 return true;
                                             });
        });
        // Never ends: 4 KiB at a time, well above any speed floor, until the client goes.
        routes.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
            ++downloads_;
            res.set_chunked_content_provider(
                "application/octet-stream", [this](std::size_t, httplib::DataSink& sink) {
                    const std::string piece(4096, 'x');
                    // 4096 bytes every 50 ms, about 80 KiB a second; it continues while both the
                    // write and server_.pause(50ms) return true, so only the client's
                    // download_timeout stops it.
                    return sink.write(piece.data(), piece.size()) && server_.pause(50ms);
                });
        });
        // Announces the whole build, sends its first 64 KiB and waits for the server's end.
        routes.Get("/held", [this](const httplib::Request&, httplib::Response& res) {
            ++downloads_;
            std::lock_guard lock(mutex_);
            res.set_content_provider(
                served_.size(), "application/octet-stream",
                [this, body = served_](std::size_t, std::size_t, httplib::DataSink& sink) {
                    // 64 * 1024 = 65536 bytes, the size the partial-download test waits for before
                    // it acts.
                    sink.write(body.data(), 64 * 1024);
                    // Blocking here keeps the connection and the client's download file open with
                    // only the first 64 KiB.
                    server_.hold();
                    return false;
                });
        });
        server_.start();
    }

    // The running program is 0.1.5 for linux-x86_64, so only manifests offering a newer version
    // produce an offer; the CA file trusts only the loopback server.
    UpdaterConfig config() const {
        return {.endpoint = server_.url("/release/latest.json"),
                .pubkey = key_.pubkey(),
                .current_version = "0.1.5",
                .platform = "linux-x86_64",
                .executable = executable_,
                .ca_file = LoopbackServer::certificate().string(),
                .download_stall_timeout = std::chrono::seconds(20),
                .download_timeout = std::chrono::seconds(60)};
    }

    // Swaps manifest and build under the mutex that every handler reads them through.
    void serve(std::string manifest, std::string build = update_build("0.2.0")) {
        std::lock_guard lock(mutex_);
        manifest_ = std::move(manifest);
        served_ = std::move(build);
    }

    // The signature of `bytes` by the release key as the release of `version` for linux-x86_64.
    std::string signed_for(const std::string& version, const std::string& bytes = "build") const {
        // The default bytes suffice when the file is never fetched, since the check accepts the
        // signature without it.
        return key_.sign(bytes, false, release_comment(version));
    }

    // Serves a release of `version` whose build is `served`, signed as that release.
    void serve_release(const std::string& version, const std::string& served,
                       const std::string& path = "/brindle") {
        // The manifest's signature covers exactly the served bytes, so verification of the file
        // itself passes unless a case changes one of them.
        serve(release_manifest_json(version, server_.url(path), signed_for(version, served)),
              served);
    }

    // Runs on a server thread during a download; every entry other than "brindle" is taken as the
    // download file, and its mode is appended under mutex_.
    void note_download_modes() {
        for (const auto& name : names_in(app_dir_)) {
            if (name != "brindle") {
                std::lock_guard lock(mutex_);
                download_modes_.push_back(mode_of(app_dir_ / name));
            }
        }
    }

    // What the installed executable says, with `args`.
    std::string run_installed(std::vector<std::string> args = {}) const {
        auto ran =
            platform::run_process({.program = executable_.string(), .args = std::move(args)});
        // A failed run returns its error text, which never equals "old\n" or "new\n", so such a
        // comparison fails visibly.
        return ran ? ran->stdout_text() : ran.error();
    }

    // Puts the old executable back, this process's own with mode 0755.
    void reinstall_old() {
        // Removing first gives a fresh file owned by this process's user, undoing a previous
        // case's chown or chmod.
        fs::remove(executable_);
        testing::write_text(executable_, kOld);
        fs::permissions(executable_, fs::perms(0755));
    }

    testing::TempDir dir_;
    // The comma expression creates the folder before its path is stored; members initialise in
    // declaration order, so dir_ exists before this and app_dir_ before executable_.
    fs::path app_dir_ = (testing::make_dir(dir_ / "app"), dir_ / "app");
    fs::path executable_ = app_dir_ / "brindle";
    testing::MinisignKey key_;
    LoopbackServer server_;
    std::mutex mutex_;
    std::string manifest_;
    std::string served_;
    std::vector<mode_t> download_modes_;
    // Atomic because server threads increment these while the test resets and reads them.
    std::atomic<int> manifests_{0};
    std::atomic<int> downloads_{0};
};

struct CheckCase {
    const char* what;
    std::string manifest;
    // A JSON object with version and body, or "null" when nothing newer is offered.
    std::string reply;           // the check's reply when it succeeds
    std::string expected_error;  // a part of the error text; empty: succeeds
};

TEST_F(UpdaterTest, OffersOnlyANewerVersionFromAValidManifest) {
    // The same address and signature serve every valid manifest; check accepts them without
    // downloading the file.
    const std::string url = server_.url("/brindle");
    const std::string signature = signed_for("0.2.0");
    const std::vector<CheckCase> cases = {
        {"newer", release_manifest_json("0.2.0", url, signature),
         R"({"version":"0.2.0","body":"- Faster scans"})", ""},
        {"newer, no notes", release_manifest_json("0.1.6", url, signed_for("0.1.6"), "null"),
         R"({"version":"0.1.6","body":null})", ""},
        {"equal", release_manifest_json("0.1.5", url, signature), "null", ""},
        {"older", release_manifest_json("0.1.4", url, signature), "null", ""},
        {"a pre-release of ours", release_manifest_json("0.1.5-rc.1", url, signature), "null", ""},
        {"malformed JSON", R"({"version":"0.2.0",)", "", "update check: invalid release manifest"},
        {"a repeated key", R"({"version":"0.2.0","version":"0.3.0"})", "", "duplicate field"},
        {"a bad version", release_manifest_json("0.2", url, signature), "", "invalid version"},
        {"no platform for us",
         R"({"version":"0.2.0","notes":null,"pub_date":"2024-05-02T09:30:00Z","platforms":{}})", "",
         "the release has no build for linux-x86_64"},
        {"an http build address",
         release_manifest_json("0.2.0", "http://127.0.0.1:1/brindle", signature), "",
         "is not HTTPS"},
        {"a broken signature", release_manifest_json("0.2.0", url, "nonsense"), "",
         "invalid signature"},
        {"a 2 MiB manifest",
         release_manifest_json("0.2.0", url, signature,
                               '"' + std::string(2 * 1024 * 1024, 'n') + '"'),
         "", "the response is larger than 1048576 bytes"},
    };
    // One Updater serves all cases, so each check replaces the last one's outcome.
    Updater updater(config());
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        serve(c.manifest);
        auto reply = run_check(updater, R"({"timeout":20000})");
        if (c.expected_error.empty()) {
            ASSERT_TRUE(reply) << reply.error();
            EXPECT_EQ(*reply, c.reply);
        } else {
            ASSERT_FALSE(reply) << *reply;
            EXPECT_NE(reply.error().find(c.expected_error), std::string::npos) << reply.error();
        }
    }
    // A negative timeout is refused while the arguments are parsed; only the first 52 characters
    // are pinned, leaving the rest of the message free.
    EXPECT_EQ(run_check(updater, R"({"timeout":-1})").error().substr(0, 52),
              "command platform.updater.check: argument timeout: in");
}

TEST_F(UpdaterTest, InstallsTheVerifiedBuildWithProgressInOrder) {
    const std::string build = update_build("0.2.0");
    serve_release("0.2.0", build);
    Updater updater(config());
    ASSERT_TRUE(updater.check(std::chrono::seconds(20)));
    testing::RecordingSink sink;
    auto installed = run_download_and_install(updater, sink);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(*installed, "null");

    const auto events = sink.events();
    // Started, Finished and at least two Progress events between them.
    ASSERT_GE(events.size(), 4u);
    // contentLength equals the announced length of the served build.
    EXPECT_EQ(events.front().payload, R"({"event":"Started","data":{"contentLength":)" +
                                          std::to_string(build.size()) + "}}");
    EXPECT_EQ(events.back().payload, R"({"event":"Finished","data":{}})");
    std::uint64_t received = 0;
    // i runs from 1 to size - 2, skipping Started and Finished; the chunkLength values must add up
    // to the whole build.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].name, kProgressEvent);
        auto value = json::parse(events[i].payload);
        ASSERT_TRUE(value);
        EXPECT_EQ((*value)["event"], "Progress");
        received += (*value)["data"]["chunkLength"].get<std::uint64_t>();
    }
    EXPECT_EQ(received, build.size());

    EXPECT_EQ(run_installed(), "new\n");
    // The new file takes the old executable's 0755.
    EXPECT_EQ(mode_of(executable_), 0755u);
    // No download file remains once the rename is done.
    EXPECT_EQ(names_in(app_dir_), std::vector<std::string>{"brindle"});
    // While it was downloading, the new file was nobody's to run.
    ASSERT_FALSE(download_modes_.empty());
    // Every recorded mode, taken while pieces were still arriving, is 0600.
    for (mode_t mode : download_modes_) EXPECT_EQ(mode, 0600u);
    // Installed once: nothing is left to install.
    EXPECT_EQ(updater.download_and_install(sink).error(), "no update was found to install");
}

TEST_F(UpdaterTest, ADownloadWithoutALengthStartsWithoutOne) {
    const std::string build = update_build("0.2.0");
    serve_release("0.2.0", build, "/brindle-chunked");
    Updater updater(config());
    ASSERT_TRUE(updater.check(std::chrono::seconds(20)));
    testing::RecordingSink sink;
    ASSERT_TRUE(updater.download_and_install(sink));
    // With no Content-Length the Started event's data is empty instead of carrying a guessed
    // length.
    EXPECT_EQ(sink.events().front().payload, R"({"event":"Started","data":{}})");
    EXPECT_EQ(run_installed(), "new\n");
}

struct ReleaseCase {
    const char* what;
    std::string served;     // the file at the build's address
    std::string signature;  // the manifest's signature of it
    std::string expected_error;
    // Refused up front: the check offers nothing and the install fetches nothing. Otherwise the
    // check offers the update and the install, having fetched the file, refuses it.
    bool refused_by_check;
    std::string path = "/brindle";
    std::chrono::milliseconds download_timeout = 60s;
};

// The manifest offers 9.9.9: only a file signed as that release, for this machine, replaces the
// executable; nothing else is installed or left behind.
TEST_F(UpdaterTest, AnUpdateInstallsOnlyTheReleaseItsManifestNamesForThisMachine) {
    // The manifest always offers 9.9.9, so only the signature and the served file differ between
    // cases.
    const std::string build = update_build("9.9.9");
    const std::string foreign = for_another_machine(build);
    const std::string script = "#!/bin/sh\necho new\n";
    const testing::MinisignKey stranger;
    const auto sign = [&](const std::string& bytes, const std::string& comment) {
        return key_.sign(bytes, false, comment);
    };
    const std::string release = release_comment("9.9.9");
    std::string forged = sign(build, release);
    // Rewrites "timestamp:0" (11 characters) to "timestamp:9" in the signature text, changing the
    // trusted comment while keeping the signature made over the original comment.
    forged.replace(forged.find("timestamp:0"), 11, "timestamp:9");
    const std::string comment_names = "update verification: the signature's trusted comment names ";
    const std::vector<ReleaseCase> cases = {
        {"an older build signed as its own release", build, sign(build, release_comment("0.1.4")),
         comment_names + R"(version "0.1.4", not "9.9.9")", true},
        {"another file's signature", build,
         sign(build, "timestamp:0\tfile:brindle-helper\tbrindle 9.9.9 linux-x86_64"),
         comment_names + R"(file "brindle-helper", not "brindle")", true},
        {"another platform's build", build, sign(build, release_comment("9.9.9", "linux-aarch64")),
         comment_names + R"(platform "linux-aarch64", not "linux-x86_64")", true},
        {"another program's release", build, sign(build, "tool 9.9.9 linux-x86_64"),
         comment_names + R"(program "tool", not "brindle")", true},
        {"minisign's own comment", build, sign(build, "timestamp:0\tfile:brindle\thashed"),
         comment_names + R"(no release ("brindle VERSION PLATFORM"))", true},
        {"signed by another key", build, stranger.sign(build, false, release),
         "update verification: signed with key ", true},
        {"a forged trusted comment", build, forged,
         "update verification: the trusted comment's signature is not valid", true},
        {"a tampered file", build + "#", sign(build, release),
         "update verification: the file's signature is not valid", false},
        {"another machine's executable, signed as the release", foreign, sign(foreign, release),
         "update verification: the file is built for " + machine_name(another_machine(build)) +
             ", not " + machine_name(machine_of(build)),
         false},
        {"a script, signed as the release", script, sign(script, release),
         "update verification: the file is not an ELF file", false},
        {"cut short", build, sign(build, release), "update download: ", false, "/truncated"},
        {"trickled past the download's limit", build, sign(build, release),
         "update download: Operation timed out after", false, "/trickle", 1s},
    };
    auto key = read_public_key(key_.pubkey());
    ASSERT_TRUE(key);
    for (const ReleaseCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset per case, so 0 or 1 describes this case alone.
        downloads_ = 0;
        serve(release_manifest_json("9.9.9", server_.url(c.path), c.signature), c.served);
        UpdaterConfig limited = config();
        limited.download_timeout = c.download_timeout;
        // A fresh Updater per case, so no earlier offer carries over.
        Updater updater(limited);
        auto checked = run_check(updater, R"({"timeout":20000})");
        testing::RecordingSink sink;
        if (c.refused_by_check) {
            ASSERT_FALSE(checked) << *checked;
            EXPECT_TRUE(checked.error().starts_with(c.expected_error)) << checked.error();
            // After a refused check there is nothing to install.
            EXPECT_EQ(updater.download_and_install(sink).error(), "no update was found to install");
            // The install, asked for it all the same, refuses it with the same text.
            const ReleaseBuild offered{.version = "9.9.9",
                                       .platform = "linux-x86_64",
                                       .url = server_.url(c.path),
                                       .signature = c.signature};
            const TransportOptions transport{.ca_file = LoopbackServer::certificate().string(),
                                             .total_timeout = 20s,
                                             .stall_timeout = {},
                                             .max_bytes = kMaxDownloadBytes};
            // Calls the free download_and_install directly with the same offer, proving the
            // comment is verified before anything is fetched.
            auto installed = download_and_install(offered, *key, executable_, transport, sink);
            // "installed" can never equal an error text, so an install that went through fails
            // here.
            EXPECT_EQ(installed ? "installed" : installed.error(), checked.error());
            EXPECT_EQ(downloads_, 0);
            EXPECT_TRUE(sink.events().empty());
        } else {
            ASSERT_TRUE(checked) << checked.error();
            EXPECT_EQ(*checked, R"({"version":"9.9.9","body":"- Faster scans"})");
            auto installed = updater.download_and_install(sink);
            ASSERT_FALSE(installed);
            EXPECT_TRUE(installed.error().starts_with(c.expected_error)) << installed.error();
            EXPECT_EQ(downloads_, 1);
        }
        // Whatever failed, the old script stays in place and no download file is left behind.
        EXPECT_EQ(run_installed(), "old\n");
        EXPECT_EQ(names_in(app_dir_), std::vector<std::string>{"brindle"});
    }
}

TEST_F(UpdaterTest, ADownloadOverTheCapStopsWhetherItsLengthIsAnnouncedOrNot) {
    const std::string build = update_build("0.2.0");
    // The empty manifest is never read; the free function below is called directly with the offer.
    serve("", build);
    auto key = read_public_key(key_.pubkey());
    ASSERT_TRUE(key);
    const TransportOptions capped{.ca_file = LoopbackServer::certificate().string(),
                                  .total_timeout = std::chrono::seconds(20),
                                  .stall_timeout = {},
                                  .max_bytes = 1000};
    for (const char* path : {"/brindle", "/brindle-chunked"}) {
        SCOPED_TRACE(path);
        testing::RecordingSink sink;
        const ReleaseBuild offered{.version = "0.2.0",
                                   .platform = "linux-x86_64",
                                   .url = server_.url(path),
                                   .signature = signed_for("0.2.0", build)};
        auto installed = download_and_install(offered, *key, executable_, capped, sink);
        ASSERT_FALSE(installed);
        // The same message for both routes, so the cap counts received bytes as well as announced
        // ones.
        EXPECT_EQ(installed.error(), "update download: the response is larger than 1000 bytes");
        EXPECT_EQ(run_installed(), "old\n");
        EXPECT_EQ(names_in(app_dir_), std::vector<std::string>{"brindle"});
    }
}

// A build that cannot start here is never put in place, whether the file shows it (cut after
// its headers, naming an interpreter this machine lacks, a library) or only a run does (a library
// it needs is missing, it says it is another release); a static program, which starts, is
// installed.
TEST_F(UpdaterTest, AnUpdateIsInstalledOnlyWhenItCanStartHere) {
    struct StartCase {
        const char* what;
        std::string served;
        std::string expected_error;  // its start, when the end follows; empty: installed
        // Matched with ends_with, so the text between the start and the end may vary.
        std::string expected_end{};
    };
    // Used whole as the case that installs and cut to 8 KiB for a truncated one.
    const std::string static_pie = update_build("9.9.9", 0, BRINDLE_STATIC_PIE_PROBE_PATH);
    const std::string cut =
        "update verification: the file is cut short: a loadable segment ends at byte ";
    const std::vector<StartCase> cases = {
        {"a static position-independent program", static_pie, ""},
        {"the first 2 MiB of a large build", testing::first_bytes("/proc/self/exe", 2 << 20), cut,
         ", past its 2097152 bytes"},
        {"the first 64 KiB of a large build", testing::first_bytes("/proc/self/exe", 64 << 10), cut,
         ", past its 65536 bytes"},
        {"the first 8 KiB of a static program", static_pie.substr(0, 8 << 10), cut,
         ", past its 8192 bytes"},
        {"a program naming an interpreter this machine lacks",
         testing::read_text(BRINDLE_PROBE_MISSING_INTERPRETER_PATH),
         R"(update verification: the file's interpreter "/nonexistent/ld-brindle-probe.so.2" )"
         "does not exist here"},
        {"a shared library", testing::read_text(BRINDLE_PROBE_LIBRARY_PATH),
         "update verification: the file is a shared library, not a program"},
        {"a program whose library is not here",
         testing::read_text(BRINDLE_PROBE_NEEDING_LIBRARY_PATH),
         "update verification: the file does not start here: its --version exited with status "
         "127: ",
         R"(libbrindle_probe_library.so: cannot open shared object file: No such file or directory")"},
        {"a build that says it is another release", update_build("0.1.4"),
         R"(update verification: the file's --version says "brindle 0.1.4", not "brindle 9.9.9")"},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the old script with mode 0755.
        reinstall_old();
        serve_release("9.9.9", c.served);
        Updater updater(config());
        auto checked = updater.check(20s);
        // The check must both succeed and offer an update, so each failure is the install's doing.
        ASSERT_TRUE(checked && *checked) << (checked ? "no update" : checked.error());
        testing::RecordingSink sink;
        auto installed = updater.download_and_install(sink);
        if (c.expected_error.empty()) {
            ASSERT_TRUE(installed) << installed.error();
            EXPECT_EQ(run_installed(), "new\n");
            // A build that passed is run again to show it reports the offered release.
            EXPECT_EQ(run_installed({"--version"}), "brindle 9.9.9\n");
        } else {
            ASSERT_FALSE(installed);
            EXPECT_TRUE(installed.error().starts_with(c.expected_error)) << installed.error();
            EXPECT_TRUE(installed.error().ends_with(c.expected_end)) << installed.error();
            EXPECT_EQ(run_installed(), "old\n");
        }
        // Failed and successful installs alike leave only the executable in the folder.
        EXPECT_EQ(names_in(app_dir_), std::vector<std::string>{"brindle"});
    }
}

// Once an update is installed it is the floor, though the program running is still the older
// one: a server that then offers it again, a pre-release of it or an older release signed as its
// own installs nothing, and the check names the update in place, so the page's button names what
// a restart runs; only a newer release replaces it.
TEST_F(UpdaterTest, AnInstalledUpdateIsTheFloorForTheChecksThatFollow) {
    struct FloorCase {
        const char* what;
        std::string version;  // what the server offers after the install
        std::string reply;
        std::string runs;  // what the executable then says it is
        // Download requests in the whole case: the first install's plus any second one.
        int downloads;
    };
    const std::string in_place = R"({"version":"0.1.7","body":"- The fix"})";
    const std::vector<FloorCase> cases = {
        {"a server replaying an older signed release", "0.1.6", in_place, "brindle 0.1.7\n", 1},
        {"the installed release again", "0.1.7", in_place, "brindle 0.1.7\n", 1},
        {"a pre-release of the installed one", "0.1.7-rc.1", in_place, "brindle 0.1.7\n", 1},
        {"a newer release", "0.1.8", R"({"version":"0.1.8","body":"- Later"})", "brindle 0.1.8\n",
         2},
    };
    const std::string url = server_.url("/brindle");
    for (const FloorCase& c : cases) {
        SCOPED_TRACE(c.what);
        reinstall_old();
        downloads_ = 0;
        // A fresh Updater whose configured version is still 0.1.5 in every case, even after 0.1.7
        // is installed.
        Updater updater(config());
        const std::string fix = update_build("0.1.7");
        serve(release_manifest_json("0.1.7", url, signed_for("0.1.7", fix), R"("- The fix")"), fix);
        testing::RecordingSink sink;
        // The first check offers 0.1.7 with its notes; value_or turns a failure into "failed" so
        // the assertion names it.
        ASSERT_EQ(run_check(updater, R"({"timeout":20000})").value_or("failed"), in_place);
        ASSERT_TRUE(updater.download_and_install(sink));
        ASSERT_EQ(run_installed({"--version"}), "brindle 0.1.7\n");

        const std::string later = update_build(c.version);
        // A build is signed for its own version, so the older and repeated offers pass
        // verification and only the floor refuses them.
        serve(release_manifest_json(c.version, url, signed_for(c.version, later), R"("- Later")"),
              later);
        auto checked = run_check(updater, R"({"timeout":20000})");
        ASSERT_TRUE(checked) << checked.error();
        EXPECT_EQ(*checked, c.reply);
        // The install still reports success when the update in place is the one the check names,
        // without fetching it again.
        auto installed = updater.download_and_install(sink);
        EXPECT_TRUE(installed) << installed.error();
        EXPECT_EQ(run_installed({"--version"}), c.runs);
        // 1 means the second install fetched nothing; 2 means 0.1.8 was downloaded and put in
        // place.
        EXPECT_EQ(downloads_, c.downloads);
        EXPECT_EQ(names_in(app_dir_), std::vector<std::string>{"brindle"});
    }
}

// The new executable takes the old one's mode, owner and group: an update widens nothing.
TEST_F(UpdaterTest, AnUpdateKeepsTheExecutablesModeOwnerAndGroup) {
    struct OwnerCase {
        mode_t mode;
        uid_t owner;
        gid_t group;
    };
    const bool root = testing::running_as_root();
    // Only root can hand the executable to another owner or group, so a non-root run checks modes
    // under its own uid and gid.
    const std::vector<OwnerCase> cases =
        root ? std::vector<OwnerCase>{{0750, 0, testing::kNobodyGid},
                                      {0700, testing::kNobodyUid, testing::kNobodyGid},
                                      {0755, 0, 0}}
             : std::vector<OwnerCase>{{0750, ::getuid(), ::getgid()},
                                      {0700, ::getuid(), ::getgid()}};
    for (const OwnerCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.owner) + ":" +
                     std::to_string(c.group));
        reinstall_old();
        // Owner and group are set before the mode, since chown can clear setuid and setgid bits.
        ASSERT_EQ(::chown(executable_.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(executable_.c_str(), c.mode), 0);
        serve_release("0.2.0", update_build("0.2.0"));
        Updater updater(config());
        ASSERT_TRUE(updater.check(20s));
        testing::RecordingSink sink;
        auto installed = updater.download_and_install(sink);
        ASSERT_TRUE(installed) << installed.error();
        EXPECT_EQ(run_installed(), "new\n");
        struct stat st {};
        ASSERT_EQ(::stat(executable_.c_str(), &st), 0);
        // The exact mode comes back, neither widened nor narrowed to 0755.
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(st.st_uid, c.owner);
        EXPECT_EQ(st.st_gid, c.group);
    }
}

// The check says at once, asking nothing of the server and offering nothing to install, when
// the install could not replace the executable: its folder's owner and mode bits forbid this
// user to write it, root included (a packaged install), or the new file could not be given the
// old one's owner and group. A folder whose group may write it is written by a member.
TEST_F(UpdaterTest, TheCheckRefusesUpFrontAnExecutableTheInstallCouldNotReplace) {
    struct FolderCase {
        const char* what;
        bool as_nobody;  // checked in a child dropped to nobody, else by this process
        uid_t folder_owner;
        gid_t folder_group;
        mode_t folder_mode;
        uid_t owner;  // the executable's
        gid_t group;
        std::string expected;  // the check's error; empty: the update is offered
    };
    const uid_t nobody = testing::kNobodyUid;
    const gid_t nogroup = testing::kNobodyGid;
    // The exact texts the check must return for each refused case.
    const std::string not_writable =
        "update cannot be installed: " + app_dir_.string() + " is not writable";
    const std::string exe = "update cannot be installed: " + executable_.string();
    const std::vector<FolderCase> cases =
        testing::running_as_root()
            ? std::vector<FolderCase>{
                  {"root, its own folder, read-only by its mode", false, 0, 0, 0555, 0, 0,
                   not_writable},
                  {"root, nobody's folder, writable by its owner alone", false, nobody, nogroup,
                   0755, 0, 0, not_writable},
                  {"root, nobody's folder, writable by the group root", false, nobody, 0, 0775, 0,
                   0, ""},
                  {"nobody, its own folder, read-only by its mode", true, nobody, nogroup, 0555,
                   nobody, nogroup, not_writable},
                  {"nobody, root's executable in a folder open to all", true, 0, 0, 0777, 0, 0,
                   exe + " belongs to another user"},
                  {"nobody, its executable in the group root", true, 0, 0, 0777, nobody, 0,
                   exe + "'s group is not one of this user's"},
              }
            : std::vector<FolderCase>{{"its own folder, read-only by its mode", false, ::getuid(),
                                       ::getgid(), 0555, ::getuid(), ::getgid(), not_writable}};
    serve_release("0.2.0", update_build("0.2.0"));
    // Lets a child dropped to nobody reach the app folder inside the temporary directory.
    if (testing::running_as_root()) testing::open_to_everyone(dir_.path());
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset per case, so 0 proves that this case's refusing check never fetched the manifest.
        manifests_ = 0;
        ASSERT_EQ(::chown(executable_.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chown(app_dir_.c_str(), c.folder_owner, c.folder_group), 0);
        ASSERT_EQ(::chmod(app_dir_.c_str(), c.folder_mode), 0);
        // Returns the concatenated mismatch texts from expect_equal, empty when all match, so the
        // result can come back from an unprivileged child as a string.
        const auto attempt = [&] {
            Updater updater(config());
            auto checked = run_check(updater, R"({"timeout":20000})");
            if (c.expected.empty()) {
                return testing::expect_equal("check", checked ? *checked : checked.error(),
                                             R"({"version":"0.2.0","body":"- Faster scans"})");
            }
            testing::RecordingSink sink;
            auto installed = updater.download_and_install(sink);
            // A refused check leaves nothing to install, and no progress events are sent.
            return testing::expect_equal("check", checked ? *checked : checked.error(),
                                         c.expected) +
                   testing::expect_equal("install", installed ? "installed" : installed.error(),
                                         "no update was found to install") +
                   testing::expect_equal("events", std::to_string(sink.events().size()), "0");
        };
        EXPECT_EQ(c.as_nobody ? testing::in_unprivileged_child(attempt) : attempt(), "");
        // An offered update needs one manifest request; a refusal needs none.
        EXPECT_EQ(manifests_, c.expected.empty() ? 1 : 0);
        // The folder is opened and given back first so the next case's chown calls can succeed.
        ASSERT_EQ(::chmod(app_dir_.c_str(), 0755), 0);
        ASSERT_EQ(::chown(app_dir_.c_str(), ::getuid(), ::getgid()), 0);
        ASSERT_EQ(::chown(executable_.c_str(), ::getuid(), ::getgid()), 0);
    }
    // No case installs, so the build was never requested.
    EXPECT_EQ(downloads_, 0);
    EXPECT_EQ(run_installed(), "old\n");
}

// A download killed part way leaves its file beside the executable; the next check removes it
// once no process owns it, whatever process holds the PID in its name by then. A download under
// way keeps its file.
TEST_F(UpdaterTest, APartialDownloadGoesAtTheNextCheckOnceNoProcessOwnsIt) {
    const std::string build = update_build("0.2.0");
    // The manifest names 0.1.5, equal to the configured version, so the checks here offer nothing
    // and only run the cleanup of download files.
    serve(release_manifest_json("0.1.5", server_.url("/held"), signed_for("0.2.0", build)), build);
    testing::write_text(dir_ / "signature", signed_for("0.2.0", build));
    // Arguments for a separate downloader process that fetches the held build into this test's app
    // folder.
    const std::vector<std::string> args = {BRINDLE_DOWNLOAD_PROBE_PATH,
                                           server_.url("/held"),
                                           (dir_ / "signature").string(),
                                           key_.pubkey(),
                                           "0.2.0",
                                           "linux-x86_64",
                                           executable_.string(),
                                           LoopbackServer::certificate().string()};
    std::vector<char*> argv;
    // posix_spawn takes char*; the strings stay alive in args until the spawn returns.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t downloader = 0;
    ASSERT_EQ(::posix_spawn(&downloader, argv[0], nullptr, nullptr, argv.data(), environ), 0);

    // The download's file once its first 64 KiB are in.
    const auto partial = [&]() -> std::optional<fs::path> {
        for (const auto& name : names_in(app_dir_)) {
            const fs::path path = app_dir_ / name;
            std::error_code error;
            // The error code covers a file that vanishes between listing and sizing.
            const std::uintmax_t size = fs::file_size(path, error);
            if (name.starts_with(".brindle.") && !error && size >= 64 * 1024) return path;
        }
        return std::nullopt;
    };
    // Polls every 10 ms for up to 120 s; the assertion below fails if the file never appears.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!partial() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    const std::optional<fs::path> download = partial();
    ASSERT_TRUE(download);

    // Files named as ours that no write holds: one after this very process, one after init.
    const fs::path ours = app_dir_ / (".brindle." + std::to_string(::getpid()) + ".0.1.tmp");
    const fs::path init = app_dir_ / ".brindle.1.0.2.tmp";
    // Does not fit the download-file pattern, so it survives every check.
    const fs::path other = app_dir_ / ".brindle.notes";
    for (const fs::path& path : {ours, init, other}) testing::write_text(path, "torn");

    Updater updater(config());
    ASSERT_TRUE(updater.check(20s));
    // The downloader's file is kept while its process still owns it.
    EXPECT_TRUE(fs::exists(*download));
    EXPECT_FALSE(fs::exists(ours));
    EXPECT_FALSE(fs::exists(init));

    ::kill(downloader, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(downloader, &status, 0), downloader);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(fs::exists(*download));
    // The second check removes the file now that no process owns it.
    ASSERT_TRUE(updater.check(20s));
    EXPECT_FALSE(fs::exists(*download));
    EXPECT_EQ(names_in(app_dir_), (std::vector<std::string>{".brindle.notes", "brindle"}));
    EXPECT_EQ(run_installed(), "old\n");
}

TEST_F(UpdaterTest, NothingIsInstalledWithoutACheckThatFoundAnUpdate) {
    Updater updater(config());
    testing::RecordingSink sink;
    // With no check yet, there is no offer to install.
    EXPECT_EQ(updater.download_and_install(sink).error(), "no update was found to install");
    // Offers 0.1.5, equal to the configured version, so the check succeeds with nothing to
    // install.
    serve(release_manifest_json("0.1.5", server_.url("/brindle"), signed_for("0.1.5")));
    ASSERT_TRUE(updater.check(std::chrono::seconds(20)));
    EXPECT_EQ(updater.download_and_install(sink).error(), "no update was found to install");
    // Neither refusal fetched the build.
    EXPECT_EQ(downloads_, 0);
}

}  // namespace
}  // namespace brindle::platform::updater
