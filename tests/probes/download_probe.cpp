// download_probe URL SIGNATURE_FILE PUBKEY VERSION PLATFORM EXECUTABLE CA_FILE: installs the build
// of VERSION for PLATFORM at URL over EXECUTABLE as an update does, for a test to kill part way.
// Exits 0 once installed, 1 with the error on standard error otherwise.

#include <cstdio>
#include <string>

#include "events/sink.hpp"
#include "platform/files.hpp"
#include "platform/updater/install.hpp"

int main(int argc, char** argv) {
    using namespace brindle::platform::updater;
    if (argc != 8) return 2;
    auto signature = brindle::platform::read_file(argv[2]);
    auto key = read_public_key(argv[3]);
    if (!signature || !key) return 2;
    const ReleaseBuild build{
        .version = argv[4], .platform = argv[5], .url = argv[1], .signature = *signature};
    brindle::events::NullSink sink;
    const TransportOptions transport{.ca_file = argv[7],
                                     .total_timeout = {},
                                     .stall_timeout = {},
                                     .max_bytes = kMaxDownloadBytes};
    auto installed = download_and_install(build, *key, argv[6], transport, sink);
    if (installed) return 0;
    std::fprintf(stderr, "%s\n", installed.error().c_str());
    return 1;
}
