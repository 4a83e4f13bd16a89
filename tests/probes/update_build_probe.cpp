// update_build_probe: a build an update brings, of the machine the tests run on. Says "new".

#include <cstdio>

int main() {
    std::fputs("new\n", stdout);
    return 0;
}
