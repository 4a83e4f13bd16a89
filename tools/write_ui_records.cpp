// brindle-write-ui-records OUT: writes the interface's record types (ui/src/records.gen.ts) from
// the back end's field tables. Run by hand after a table changes; a test fails until it is.

#include <iostream>

#include "platform/atomic_file.hpp"
#include "ui_records/typescript.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: brindle-write-ui-records OUT\n";
        return 1;
    }
    const std::filesystem::path out = argv[1];
    if (auto written =
            brindle::platform::write_file_atomic(out, brindle::ui_records::typescript_source());
        !written) {
        std::cerr << "write " << out.native() << ": " << written.error().cause << '\n';
        return 1;
    }
    return 0;
}
