/*
 * Turns a password into a random salt and a PBKDF2 digest, and checks one by deriving again with
 * the stored salt and comparing.
 */
#include "permitd/accounts/password_hash.h"

#include <openssl/evp.h>

#include "permitd/base/digest.h"
#include "permitd/base/secure_random.h"

namespace permitd {

namespace {
// Changing the iteration count makes existing digests fail to verify, as PasswordHash does not
// record it.
std::string derive(std::string_view salt, std::string_view password) {
  std::string out(32, '\0');
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()),
                    static_cast<int>(salt.size()), kPasswordHashIterations, EVP_sha256(),
                    static_cast<int>(out.size()), reinterpret_cast<unsigned char*>(out.data()));
  return out;
}
}  // namespace

PasswordHash hash_password(std::string_view password) {
  PasswordHash h;
  // The salt must be set before derive reads it.
  h.salt = random_bytes(kPasswordSaltBytes);
  h.digest = derive(h.salt, password);
  return h;
}

bool verify_password(const PasswordHash& hash, std::string_view password) {
  return constant_time_equal(derive(hash.salt, password), hash.digest);
}

}  // namespace permitd
