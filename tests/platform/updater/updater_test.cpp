#include "platform/updater/updater.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "json/strict.hpp"
#include "platform/process.hpp"
#include "platform/updater/install.hpp"
#include "support/child.hpp"
#include "support/recording_sink.hpp"
#include "support/release_server.hpp"
#include "support/temp_home.hpp"

namespace brindle::platform::updater {
namespace {

namespace fs = std::filesystem;
using testing::LoopbackServer;
using testing::release_manifest_json;

constexpr const char* kOld = "#!/bin/sh\necho old\n";

// A new build of the test's executable: a script that says "new", padded past a few progress
// steps.
std::string new_build() {
    return "#!/bin/sh\necho new\nexit 0\n# " + std::string(200 * 1024, 'x') + "\n";
}

mode_t mode_of(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    return names;
}

// A release server and an installed copy of the test's executable.
class UpdaterTest : public ::testing::Test {
  protected:
    UpdaterTest() {
        testing::write_text(executable_, kOld);
        fs::permissions(executable_, fs::perms(0755));
        auto& routes = server_.routes();
        routes.Get("/release/latest.json", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            res.set_content(manifest_, "application/json");
        });
        // The build, its length announced, noting how the download looks beside the executable
        // while it is under way.
        routes.Get("/brindle", [this](const httplib::Request&, httplib::Response& res) {
            ++downloads_;
            std::string body;
            {
                std::lock_guard lock(mutex_);
                body = served_;
            }
            res.set_content_provider(
                body.size(), "application/octet-stream",
                [this, body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    if (offset > 0) note_download_modes();
                    const std::size_t piece =
                        std::min<std::size_t>(48 * 1024, body.size() - offset);
                    sink.write(body.data() + offset, piece);
                    return true;
                });
        });
        // Announces the whole build, sends 1000 bytes and hangs up.
        routes.Get("/truncated", [this](const httplib::Request&, httplib::Response& res) {
            ++downloads_;
            std::lock_guard lock(mutex_);
            res.set_content_provider(
                served_.size(), "application/octet-stream",
                [body = served_](std::size_t, std::size_t, httplib::DataSink& sink) {
                    sink.write(body.data(), 1000);
                    return false;
                });
        });
        routes.Get("/brindle-chunked", [this](const httplib::Request&, httplib::Response& res) {
            ++downloads_;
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
        server_.start();
    }

    UpdaterConfig config() const {
        return {.endpoint = server_.url("/release/latest.json"),
                .pubkey = key_.pubkey(),
                .current_version = "0.1.5",
                .platform = "linux-x86_64",
                .executable = executable_,
                .ca_file = LoopbackServer::certificate().string(),
                .download_stall_timeout = std::chrono::seconds(20)};
    }

    void serve(std::string manifest, std::string build = new_build()) {
        std::lock_guard lock(mutex_);
        manifest_ = std::move(manifest);
        served_ = std::move(build);
    }

    // Serves a release of `version` whose build is `served` but whose signature is of `signed_`.
    void serve_release(const std::string& version, const std::string& served,
                       const std::string& signed_, const std::string& path = "/brindle") {
        serve(release_manifest_json(version, server_.url(path), key_.sign(signed_)), served);
    }

    void note_download_modes() {
        for (const auto& name : names_in(app_dir_)) {
            if (name != "brindle") {
                std::lock_guard lock(mutex_);
                download_modes_.push_back(mode_of(app_dir_ / name));
            }
        }
    }

    std::string run_installed() const {
        auto ran = platform::run_process({.program = executable_.string()});
        return ran ? ran->stdout_text() : ran.error();
    }

    testing::TempDir dir_;
    fs::path app_dir_ = (testing::make_dir(dir_ / "app"), dir_ / "app");
    fs::path executable_ = app_dir_ / "brindle";
    testing::MinisignKey key_;
    LoopbackServer server_;
    std::mutex mutex_;
    std::string manifest_;
    std::string served_;
    std::vector<mode_t> download_modes_;
    std::atomic<int> downloads_{0};
};

struct CheckCase {
    const char* what;
    std::string manifest;
    std::string reply;           // the check's reply when it succeeds
    std::string expected_error;  // a part of the error text; empty: succeeds
};

TEST_F(UpdaterTest, OffersOnlyANewerVersionFromAValidManifest) {
    const std::string url = server_.url("/brindle");
    const std::string signature = key_.sign("build");
    const std::vector<CheckCase> cases = {
        {"newer", release_manifest_json("0.2.0", url, signature),
         R"({"version":"0.2.0","body":"- Faster scans"})", ""},
        {"newer, no notes", release_manifest_json("0.1.6", url, signature, "null"),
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
    EXPECT_EQ(run_check(updater, R"({"timeout":-1})").error().substr(0, 52),
              "command platform.updater.check: argument timeout: in");
}

TEST_F(UpdaterTest, InstallsTheVerifiedBuildWithProgressInOrder) {
    const std::string build = new_build();
    serve_release("0.2.0", build, build);
    Updater updater(config());
    ASSERT_TRUE(updater.check(std::chrono::seconds(20)));
    testing::RecordingSink sink;
    auto installed = run_download_and_install(updater, sink);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(*installed, "null");

    const auto events = sink.events();
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front().payload, R"({"event":"Started","data":{"contentLength":)" +
                                          std::to_string(build.size()) + "}}");
    EXPECT_EQ(events.back().payload, R"({"event":"Finished","data":{}})");
    std::uint64_t received = 0;
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].name, kProgressEvent);
        auto value = json::parse(events[i].payload);
        ASSERT_TRUE(value);
        EXPECT_EQ((*value)["event"], "Progress");
        received += (*value)["data"]["chunkLength"].get<std::uint64_t>();
    }
    EXPECT_EQ(received, build.size());

    EXPECT_EQ(run_installed(), "new\n");
    EXPECT_EQ(mode_of(executable_), 0755u);
    EXPECT_EQ(names_in(app_dir_), std::vector<std::string>{"brindle"});
    // While it was downloading, the new file was nobody's to run.
    ASSERT_FALSE(download_modes_.empty());
    for (mode_t mode : download_modes_) EXPECT_EQ(mode, 0600u);
    // Installed once: nothing is left to install.
    EXPECT_EQ(updater.download_and_install(sink).error(), "no update was found to install");
}

TEST_F(UpdaterTest, ADownloadWithoutALengthStartsWithoutOne) {
    const std::string build = new_build();
    serve_release("0.2.0", build, build, "/brindle-chunked");
    Updater updater(config());
    ASSERT_TRUE(updater.check(std::chrono::seconds(20)));
    testing::RecordingSink sink;
    ASSERT_TRUE(updater.download_and_install(sink));
    EXPECT_EQ(sink.events().front().payload, R"({"event":"Started","data":{}})");
    EXPECT_EQ(run_installed(), "new\n");
}

struct RefusalCase {
    const char* what;
    std::function<void()> serve;
    std::string expected_error;  // the start of the error text
    int downloads;               // 0: refused before fetching anything
};

TEST_F(UpdaterTest, AnUnverifiedBuildIsNeverInstalledAndNeverLeftBehind) {
    const std::string build = new_build();
    const testing::MinisignKey stranger;
    const std::string url = server_.url("/brindle");
    std::string forged = key_.sign(build);
    forged.replace(forged.find("timestamp:0"), 11, "timestamp:9");
    const std::vector<RefusalCase> cases = {
        {"tampered file", [&] { serve_release("0.2.0", build + "#", build); },
         "update verification: the file's signature is not valid", 1},
        {"signed by another key",
         [&] { serve(release_manifest_json("0.2.0", url, stranger.sign(build)), build); },
         "update verification: signed with key ", 0},
        {"forged trusted comment",
         [&] { serve(release_manifest_json("0.2.0", url, forged), build); },
         "update verification: the trusted comment's signature is not valid", 0},
        {"truncated", [&] { serve_release("0.2.0", build, build, "/truncated"); },
         "update download: ", 1},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        downloads_ = 0;
        c.serve();
        Updater updater(config());
        ASSERT_TRUE(updater.check(std::chrono::seconds(20)));
        testing::RecordingSink sink;
        auto installed = updater.download_and_install(sink);
        ASSERT_FALSE(installed);
        EXPECT_TRUE(installed.error().starts_with(c.expected_error)) << installed.error();
        EXPECT_EQ(downloads_, c.downloads);
        EXPECT_EQ(run_installed(), "old\n");
        EXPECT_EQ(names_in(app_dir_), std::vector<std::string>{"brindle"});
    }
}

TEST_F(UpdaterTest, ADownloadOverTheCapStopsWhetherItsLengthIsAnnouncedOrNot) {
    const std::string build = new_build();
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
        auto installed = download_and_install(server_.url(path), key_.sign(build), *key,
                                              executable_, capped, sink);
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error(), "update download: the response is larger than 1000 bytes");
        EXPECT_EQ(run_installed(), "old\n");
        EXPECT_EQ(names_in(app_dir_), std::vector<std::string>{"brindle"});
    }
}

// A packaged install: the executable's folder is not ours to write.
TEST_F(UpdaterTest, AFolderThatIsNotWritableIsRefusedBeforeAnyDownload) {
    const std::string build = new_build();
    serve_release("0.2.0", build, build);
    Updater updater(config());
    ASSERT_TRUE(updater.check(std::chrono::seconds(20)));
    const std::string expected =
        "update cannot be installed: " + app_dir_.string() + " is not writable";
    const auto attempt = [&] {
        testing::RecordingSink sink;
        auto installed = updater.download_and_install(sink);
        return testing::expect_equal("error", installed ? "installed" : installed.error(),
                                     expected) +
               testing::expect_equal("events", std::to_string(sink.events().size()), "0");
    };
    if (testing::running_as_root()) {
        testing::open_to_everyone(dir_.path());
        EXPECT_EQ(testing::in_unprivileged_child(attempt), "");
    } else {
        fs::permissions(app_dir_, fs::perms(0555));
        EXPECT_EQ(attempt(), "");
        fs::permissions(app_dir_, fs::perms(0755));
    }
    EXPECT_EQ(downloads_, 0);
    EXPECT_EQ(run_installed(), "old\n");
}

TEST_F(UpdaterTest, NothingIsInstalledWithoutACheckThatFoundAnUpdate) {
    Updater updater(config());
    testing::RecordingSink sink;
    EXPECT_EQ(updater.download_and_install(sink).error(), "no update was found to install");
    serve(release_manifest_json("0.1.5", server_.url("/brindle"), key_.sign("x")));
    ASSERT_TRUE(updater.check(std::chrono::seconds(20)));
    EXPECT_EQ(updater.download_and_install(sink).error(), "no update was found to install");
    EXPECT_EQ(downloads_, 0);
}

}  // namespace
}  // namespace brindle::platform::updater
