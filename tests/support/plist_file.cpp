#include "support/plist_file.hpp"

#include <plist/plist.h>

#include "support/temp_home.hpp"

namespace brindle::testing {

std::string plist_bytes(const std::vector<std::pair<std::string, std::string>>& strings,
                        PlistForm form) {
    plist_t dict = plist_new_dict();
    for (const auto& [key, value] : strings)
        plist_dict_set_item(dict, key.c_str(), plist_new_string(value.c_str()));
    char* bytes = nullptr;
    uint32_t length = 0;
    std::string out;
    if (form == PlistForm::Xml) {
        plist_to_xml(dict, &bytes, &length);
        out.assign(bytes, length);
        plist_to_xml_free(bytes);
    } else {
        plist_to_bin(dict, &bytes, &length);
        out.assign(bytes, length);
        plist_to_bin_free(bytes);
    }
    plist_free(dict);
    return out;
}

void write_plist(const std::filesystem::path& path,
                 const std::vector<std::pair<std::string, std::string>>& strings, PlistForm form) {
    write_text(path, plist_bytes(strings, form));
}

std::filesystem::path make_bundle(const std::filesystem::path& folder, const std::string& name,
                                  const std::vector<std::pair<std::string, std::string>>& strings,
                                  PlistForm form) {
    const std::filesystem::path bundle = folder / name;
    make_dir(bundle / "Contents");
    if (!strings.empty()) write_plist(bundle / "Contents" / "Info.plist", strings, form);
    return bundle;
}

}  // namespace brindle::testing
