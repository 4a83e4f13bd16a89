// A device backup's `Info.plist` on foreign bytes: the name and version the backup is shown with.
// The name is "Device Name" when that is a string, "Target Identifier" only when "Device Name" is
// absent; the version is "Product Version" when it is a string; texts are valid UTF-8 with no NUL.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "plist/plist.hpp"
#include "scanner/backups.hpp"
#include "support.hpp"
#include "text/lossy.hpp"

namespace {

using namespace brindle;

void check_text(const std::optional<std::string>& text) {
    if (!text) return;
    fuzz::require(text::is_valid_utf8(*text), "a backup's texts are valid UTF-8");
    fuzz::require(text->find('\0') == std::string::npos, "a backup's texts hold no NUL");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto info = plist::Dictionary::parse(fuzz::input(data, size));
    if (!info) return 0;
    const auto details = scanner::backups::backup_details(*info);
    const plist::Value device = info->at("Device Name");
    if (device.present())
        fuzz::require(details.device_name == device.string(),
                      "a Device Name names the device only when it is a string");
    else
        fuzz::require(details.device_name == info->string_at("Target Identifier"),
                      "without a Device Name the Target Identifier names it");
    fuzz::require(details.version == info->string_at("Product Version"),
                  "the version is the Product Version string");
    check_text(details.device_name);
    check_text(details.version);
    return 0;
}
