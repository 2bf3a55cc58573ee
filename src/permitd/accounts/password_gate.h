#pragma once
// Where every password of the service is hashed: a few at a time, so that a
// crowd of logins cannot take every processor, and never under a lock that
// other calls need (the callers hash before or after taking theirs).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "permitd/accounts/password_hash.h"

namespace permitd {

// Hashes that may run at once, service-wide.
inline constexpr int kPasswordHashSlots = 2;

class PasswordGate {
 public:
  explicit PasswordGate(int slots = kPasswordHashSlots) : free_(slots) {}

  PasswordHash hash(std::string_view password);
  bool verify(const PasswordHash& hash, std::string_view password);
  // Passwords checked against a digest so far.
  uint64_t checks() const { return checks_.load(); }

 private:
  // Holds one slot for as long as it lives; waits for one to be free.
  class Slot {
   public:
    explicit Slot(PasswordGate& gate);
    ~Slot();
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

   private:
    PasswordGate& gate_;
  };

  std::mutex mu_;
  std::condition_variable freed_;
  int free_;
  std::atomic<uint64_t> checks_{0};
};

}  // namespace permitd
