#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace brindle::testing {

// The two forms a property list is stored in.
enum class PlistForm { Xml, Binary };

// A dictionary of string members, in order, as property-list bytes written by libplist itself.
std::string plist_bytes(const std::vector<std::pair<std::string, std::string>>& strings,
                        PlistForm form);

// Writes `plist_bytes` to `path`, creating the parent folders.
void write_plist(const std::filesystem::path& path,
                 const std::vector<std::pair<std::string, std::string>>& strings, PlistForm form);

// Makes `folder/name` look like an application bundle: a `Contents/Info.plist` with the given
// string members (none: no Info.plist at all).
std::filesystem::path make_bundle(const std::filesystem::path& folder, const std::string& name,
                                  const std::vector<std::pair<std::string, std::string>>& strings,
                                  PlistForm form = PlistForm::Xml);

}  // namespace brindle::testing
