// restart_probe NEW_FILE ARGS...: notes how it was started, puts NEW_FILE in place of its own
// executable as an update does, and restarts. What runs then is NEW_FILE, with this run's
// arguments.

#include <cstdio>

#include "platform/updater/restart.hpp"

int main(int argc, char** argv) {
    using namespace brindle::platform::updater;
    auto image = current_process_image(argc, argv);
    if (!image || argc < 2) return 2;
    if (std::rename(argv[1], image->executable.c_str()) != 0) {
        std::perror("rename");
        return 3;
    }
    auto restarted = restart(*image);
    std::fprintf(stderr, "%s\n", restarted.error().c_str());
    return 4;
}
