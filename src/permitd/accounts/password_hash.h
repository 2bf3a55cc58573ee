#pragma once
// Passwords are kept only as salted PBKDF2-HMAC-SHA256 digests.

#include <string>
#include <string_view>

namespace permitd {

// Fewer rounds than one would pick for a production service: the stand-in
// runs on small test machines where every login and account creation pays
// for them.
inline constexpr int kPasswordHashIterations = 20000;
inline constexpr size_t kPasswordSaltBytes = 16;

struct PasswordHash {
  std::string salt;    // kPasswordSaltBytes random bytes
  std::string digest;  // 32 bytes
};

// Hashes `password` with a fresh random salt.
PasswordHash hash_password(std::string_view password);
// Whether `password` is the one `hash` was made from; constant-time compare.
bool verify_password(const PasswordHash& hash, std::string_view password);

}  // namespace permitd
