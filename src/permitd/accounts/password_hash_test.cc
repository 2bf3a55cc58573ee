/*
 * Checks that a hash accepts only the password it was made from and that equal passwords still
 * give unlike hashes.
 */
#include "permitd/accounts/password_hash.h"

#include <gtest/gtest.h>

namespace permitd {
namespace {

TEST(PasswordHash, VerifiesOnlyTheSamePassword) {
  PasswordHash h = hash_password("s3cret-pass");
  EXPECT_TRUE(verify_password(h, "s3cret-pass"));
  // Near misses: a changed case, a trailing space and the empty string.
  EXPECT_FALSE(verify_password(h, "s3cret-pasS"));
  EXPECT_FALSE(verify_password(h, "s3cret-pass "));
  EXPECT_FALSE(verify_password(h, ""));
}

TEST(PasswordHash, KeepsNoClearTextAndSaltsEveryHash) {
  PasswordHash a = hash_password("s3cret-pass");
  PasswordHash b = hash_password("s3cret-pass");
  EXPECT_EQ(a.salt.size(), kPasswordSaltBytes);
  EXPECT_EQ(a.digest.size(), 32u);
  EXPECT_EQ(a.digest.find("s3cret"), std::string::npos);
  // The password is the same, so the differing salts are what make the digests differ.
  EXPECT_NE(a.salt, b.salt);
  EXPECT_NE(a.digest, b.digest);
  EXPECT_TRUE(verify_password(b, "s3cret-pass"));
}

}  // namespace
}  // namespace permitd
