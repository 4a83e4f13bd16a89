#include "support/fake_tools.hpp"

#include <unistd.h>

#include <cstdlib>

namespace brindle::testing {

namespace fs = std::filesystem;

namespace {

std::string path_with_first(const fs::path& dir) {
    const char* old = std::getenv("PATH");
    return dir.string() + ":" + (old != nullptr ? old : "/usr/bin:/bin");
}

}  // namespace

FakeTools::FakeTools() : path_("PATH", path_with_first(bin_.path())) {}

void FakeTools::add(const std::string& name, const std::string& body) {
    const fs::path script = bin_ / name;
    write_text(script, "#!/bin/sh\n" + body);
    fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

void FakeTools::add(const std::string& name, int exit_code) {
    const fs::path script = bin_ / name;
    const std::string record = (bin_ / (name + ".args")).string();
    // One file per argument, so that any text survives; made aside and renamed, so that a reader
    // never sees half a record.
    write_text(script, "#!/bin/sh\nmkdir '" + record +
                           ".part'\ni=0\n"
                           "for a in \"$@\"; do i=$((i+1)); printf '%s' \"$a\" > '" +
                           record + ".part'/$i; done\nmv '" + record + ".part' '" + record +
                           "'\nexit " + std::to_string(exit_code) + "\n");
    fs::permissions(script, fs::perms::owner_all);
}

std::string FakeTools::search_path(bool alone) const {
    return bin_.path().string() + (alone ? "" : ":/usr/bin:/bin");
}

bool FakeTools::ran(const std::string& name) const { return fs::exists(bin_ / (name + ".args")); }

std::vector<std::string> FakeTools::args(const std::string& name) const {
    // Polls every 10 ms for up to 1000 rounds, about 10 s, until a detached program renames its
    // record into place. After that it reads whatever exists, which may be nothing.
    for (int i = 0; i < 1000 && !ran(name); ++i) ::usleep(10'000);
    const fs::path record = bin_ / (name + ".args");
    std::vector<std::string> words;
    // The script numbers from 1, so reading stops at the first gap; a run with no arguments gives
    // an empty list.
    for (int i = 1; fs::exists(record / std::to_string(i)); ++i)
        words.push_back(read_text(record / std::to_string(i)));
    return words;
}

}  // namespace brindle::testing
