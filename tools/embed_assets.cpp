// brindle-embed-assets DIST OUT_CPP OUT_BLOB: packs the interface's distribution folder into the
// generated source of the asset table. Run by the build; prints the error and exits 1 on failure.

#include <iostream>

#include "manifest/pack.hpp"
#include "platform/atomic_file.hpp"

int main(int argc, char** argv) {
    namespace pack = brindle::manifest::pack;
    if (argc != 4) {
        std::cerr << "usage: brindle-embed-assets DIST OUT_CPP OUT_BLOB\n";
        return 1;
    }
    auto packed = pack::pack_dist(argv[1]);
    if (!packed) {
        std::cerr << packed.error() << '\n';
        return 1;
    }
    const std::filesystem::path source = argv[2];
    const std::filesystem::path blob = std::filesystem::absolute(argv[3]);
    if (auto written = brindle::platform::write_file_atomic(blob, pack::blob_of(*packed));
        !written) {
        std::cerr << "write " << blob.native() << ": " << written.error().cause << '\n';
        return 1;
    }
    if (auto written =
            brindle::platform::write_file_atomic(source, pack::table_source(*packed, blob));
        !written) {
        std::cerr << "write " << source.native() << ": " << written.error().cause << '\n';
        return 1;
    }
    return 0;
}
