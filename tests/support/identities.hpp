#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "platform/fd.hpp"
#include "platform/folder_identity.hpp"

namespace brindle::testing {

// What the file systems answer for their folders, as a test tells it, for its life: the identity
// of each folder it names (known here by the device and inode it has now), the system's own for
// every other. For what this machine cannot do at will: another disk in the same place, an
// inode number handed out again, the same disk on another device.
class TellIdentities {
  public:
    TellIdentities();
    TellIdentities(const TellIdentities&) = delete;
    TellIdentities& operator=(const TellIdentities&) = delete;

    // From now on the folder at `folder` (links followed) answers `identity`.
    void tell(const std::filesystem::path& folder, platform::PlaceIdentity identity);
    // The identity the system gives the folder at `folder`.
    static platform::PlaceIdentity own(const std::filesystem::path& folder);

  private:
    std::optional<platform::PlaceIdentity> read(int fd) const;

    mutable std::mutex mutex_;
    std::map<platform::FolderIdentity, platform::PlaceIdentity> told_;
    // Last: installed once the answers exist.
    platform::ScopedIdentityReader reader_;
};

}  // namespace brindle::testing
