// The updater's readers of what the release server sends: the release manifest, the minisign
// signature text inside it, the release its trusted comment names, and the executable format of
// the file downloaded. The first byte picks the reader. A manifest read has a semantic version
// and an RFC 3339 date and writes back to one that reads the same; a signature read has the
// lengths of its parts; a release read has its three words; a format read, a known class and
// encoding, and, the whole file checked against it, no refusal for its class, encoding or machine:
// only for what lies past its header (a segment cut off, an interpreter missing, a library).

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/updater/executable_format.hpp"
#include "platform/updater/minisign.hpp"
#include "platform/updater/release.hpp"
#include "platform/updater/version.hpp"
#include "support.hpp"
#include "text/date.hpp"

using namespace brindle;
using namespace brindle::platform::updater;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text = fuzz::input(data + 1, size - 1);
    if (data[0] % 4 == 2) {
        auto release = read_signed_release(text);
        if (!release) {
            fuzz::require(release.error().starts_with("the signature's trusted comment "),
                          "a rejected comment says so");
            return 0;
        }
        for (const std::string* word : {&release->program, &release->version, &release->platform})
            fuzz::require(!word->empty() && word->find_first_of(" \t") == std::string::npos,
                          "a release is three words");
        fuzz::require(check_signed_release(text, release->version, release->platform).has_value() ==
                          (release->program == kReleaseProgram &&
                           release->file.value_or(std::string(kReleaseProgram)) == kReleaseProgram),
                      "a release read checks as itself");
        return 0;
    }
    if (data[0] % 4 == 3) {
        auto format = read_executable_format(text);
        if (!format) {
            fuzz::require(format.error().starts_with("the file"), "a rejected file says so");
            return 0;
        }
        fuzz::require(format->elf_class == 1 || format->elf_class == 2, "a known class");
        fuzz::require(format->data == 1 || format->data == 2, "a known encoding");
        auto starts = check_starts_here(bytes_in_memory(text), *format);
        if (!starts) {
            const std::string& why = starts.error();
            fuzz::require(why.starts_with("the file"), "a refused file says so");
            bool its_own_format = true;
            for (const char* differs : {"the file is built for ", "the file is 32-bit",
                                        "the file is 64-bit", "the file is little-endian",
                                        "the file is big-endian", "the file is not an ELF file"})
                its_own_format = its_own_format && !why.starts_with(differs);
            fuzz::require(its_own_format,
                          "a file differs from its own format only past its header: in what it "
                          "holds, what it names or what kind of file it is");
        }
        return 0;
    }
    if (data[0] % 4 == 0) {
        auto manifest = read_release_manifest(text);
        if (!manifest) {
            fuzz::require(manifest.error().starts_with("invalid release manifest: "),
                          "a rejected manifest says so");
            return 0;
        }
        fuzz::require(parse_version(manifest->version).has_value(), "the version is semantic");
        fuzz::require(text::unix_seconds_from_rfc3339(manifest->pub_date).has_value(),
                      "the date is RFC 3339");
        auto again = read_release_manifest(json::write(*manifest));
        fuzz::require(again.has_value(), "a written manifest reads again");
        fuzz::require(again->version == manifest->version && again->notes == manifest->notes &&
                          again->platforms.size() == manifest->platforms.size(),
                      "a manifest read back is the same");
        return 0;
    }
    auto signature = read_signature(text);
    if (!signature) {
        fuzz::require(signature.error().starts_with("invalid signature: "),
                      "a rejected signature says so");
        return 0;
    }
    fuzz::require(signature->algorithm == "Ed" || signature->algorithm == "ED",
                  "a known algorithm");
    fuzz::require(signature->key_id.size() == 16 && signature->signature.size() == 64 &&
                      signature->global_signature.size() == 64,
                  "the parts have their lengths");
    return 0;
}
