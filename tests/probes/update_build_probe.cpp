// update_build_probe: a build an update brings, of the machine the tests run on. Says "new"; with
// --version, "brindle" and the release it was made for, which the tests write into `release`
// after its marker. Built as a position-independent program, a static one, one that names an
// interpreter this machine lacks and one that needs a library it will not find.

#include <cstdio>
#include <cstring>

#ifdef BRINDLE_PROBE_NEEDS_LIBRARY
int probe_library_answer();
#endif

// Written, so that the compiler cannot take its bytes for known.
char release[64] = "brindle-probe-release:";

int main(int argc, char** argv) {
#ifdef BRINDLE_PROBE_NEEDS_LIBRARY
    if (probe_library_answer() != 42) return 3;
#endif
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("brindle %s\n", release + std::strlen("brindle-probe-release:"));
        return 0;
    }
    std::fputs("new\n", stdout);
    return 0;
}
