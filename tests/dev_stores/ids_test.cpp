#include "dev_stores/ids.hpp"

#include <gtest/gtest.h>

namespace brindle::dev_stores::ids {
namespace {

using models::StoreKind;

TEST(StableId, IsTheSha256OfKindColonPath) {
    EXPECT_EQ(stable_id(StoreKind::Npm, "/h/.npm"),
              "9d393348943ea1e4cba341095c50939dd06b840fc71c6f65bddfee475023d9ce");
    EXPECT_EQ(stable_id(StoreKind::Npm, "/h/.npm"), sha256_hex("npm:/h/.npm"));
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(StableId, KindAndPathBothCount) {
    EXPECT_NE(stable_id(StoreKind::Npm, "/h/x"), stable_id(StoreKind::Pnpm, "/h/x"));
    EXPECT_NE(stable_id(StoreKind::Npm, "/h/a\\b"), stable_id(StoreKind::Npm, "/h/a/b"));
    EXPECT_EQ(stable_id(StoreKind::Docker, "/h/x"), sha256_hex("docker:/h/x"));
}

}  // namespace
}  // namespace brindle::dev_stores::ids
