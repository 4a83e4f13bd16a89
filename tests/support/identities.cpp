/*
 * Lets a test choose which place identity a folder reports. `tell` maps the folder's device and
 * inode to a chosen identity. `read`, installed as reader_, looks that map up first and otherwise
 * falls back to the identity derived from the descriptor itself. `own` computes a folder's real
 * identity for comparison.
 */
#include "support/identities.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <utility>

namespace brindle::testing {

TellIdentities::TellIdentities() : reader_([this](int fd) { return read(fd); }) {}

void TellIdentities::tell(const std::filesystem::path& folder, platform::PlaceIdentity identity) {
    struct stat st {};
    // A folder that cannot be stat'ed fails the test and returns before anything is recorded.
    ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
    const std::lock_guard lock(mutex_);
    // Telling again for the same folder replaces the earlier identity.
    told_.insert_or_assign(platform::FolderIdentity{st.st_dev, st.st_ino}, std::move(identity));
}

platform::PlaceIdentity TellIdentities::own(const std::filesystem::path& folder) {
    const auto opened = platform::open_directory(folder);
    EXPECT_TRUE(opened) << folder;
    const auto facts = opened ? platform::identity_facts(opened->get()) : std::nullopt;
    EXPECT_TRUE(facts) << folder;
    // On failure the expectations record it, and an empty identity is returned so the test can go
    // on.
    return facts ? platform::identity_from(*facts) : platform::PlaceIdentity{};
}

std::optional<platform::PlaceIdentity> TellIdentities::read(int fd) const {
    const auto seen = platform::fd_identity(fd);
    if (!seen) return std::nullopt;
    {
        const std::lock_guard lock(mutex_);
        // The lock covers only the lookup; the fallback queries the descriptor unlocked.
        if (const auto told = told_.find(*seen); told != told_.end()) return told->second;
    }
    const auto facts = platform::identity_facts(fd);
    if (!facts) return std::nullopt;
    return platform::identity_from(*facts);
}

}  // namespace brindle::testing
