#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/fd.hpp"

namespace brindle::paths {

// The folders this application keeps in the home directory: its data directory, that
// directory's older name, and the folder of the delete log.
inline constexpr std::string_view kAppDataDirName = ".brindle";
inline constexpr std::string_view kLegacyAppDataDirName = ".ambervale";
inline constexpr std::string_view kDeleteLogDirName = ".kelvane";

// The three names above, in that order. Nothing in them is ever offered for deletion.
std::span<const std::string_view> own_home_folder_names();

// The application data directory: ".brindle" in the home directory, or ".ambervale" there when
// only that older one exists. Never creates it. Fails only without a home directory, with
// "No home directory.".
std::expected<std::filesystem::path, std::string> app_data_dir();

// The same for the home directory `home`, whatever the environment says now.
std::filesystem::path app_data_dir_in(const std::filesystem::path& home);

// Opens the data directory `data_dir` (as `app_data_dir` gives it), or its folder `sub`, for
// writing the application's files: what is missing is made, and neither the data directory nor
// a folder in it is ever followed when it is a symbolic link (`platform::make_folder_below`
// from the home), so the application's own files never land in another place. The error is the
// system's text ("Too many levels of symbolic links" for a link).
std::expected<platform::Fd, std::string> make_data_folder(const std::filesystem::path& data_dir,
                                                          std::string_view sub = {});

}  // namespace brindle::paths
