/*
 * Limits concurrent password hashing with a counting semaphore: hash and verify take a Slot first,
 * and its destructor hands it back even if hashing throws.
 */
#include "permitd/accounts/password_gate.h"

namespace permitd {

PasswordGate::Slot::Slot(PasswordGate& gate) : gate_(gate) {
  std::unique_lock lock(gate_.mu_);
  gate_.freed_.wait(lock, [&] { return gate_.free_ > 0; });
  --gate_.free_;
}

PasswordGate::Slot::~Slot() {
  {
    std::lock_guard lock(gate_.mu_);
    ++gate_.free_;
  }
  // Notified after unlocking, so the woken thread does not find mu_ still held here.
  gate_.freed_.notify_one();
}

PasswordHash PasswordGate::hash(std::string_view password) {
  Slot slot(*this);
  return hash_password(password);
}

bool PasswordGate::verify(const PasswordHash& hash, std::string_view password) {
  Slot slot(*this);
  ++checks_;
  return verify_password(hash, password);
}

}  // namespace permitd
