#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "plist/plist.hpp"
#include "scanner/scope.hpp"
#include "scanner/table.hpp"

namespace brindle::scanner::backups {

// What a backup's `Info.plist` says of it: the device's name ("Device Name" when it is a string;
// "Target Identifier" only when "Device Name" is absent) and its iOS version ("Product Version").
struct BackupDetails {
    std::optional<std::string> device_name;
    std::optional<std::string> version;
};
BackupDetails backup_details(const plist::Dictionary& info);

// The Backups scan: one `Review` item per folder (links followed) in Library/Application
// Support/MobileSync/Backup, oldest modification first (equal times in listing order), named
// after the device its `Info.plist` names and described with its iOS version. No backup root, or
// one outside the scope, gives nothing; a root that exists but cannot be listed fails the whole
// scan with "MobileSync: " and the system's text. Folders that are never-touch, excluded or
// outside the scope are passed over; each kept folder is measured afresh, with no minimum.
CategoryResult scan_mobile_backups(const std::filesystem::path& home,
                                   std::span<const std::string> exclude_paths, ScopeList scope);

}  // namespace brindle::scanner::backups
