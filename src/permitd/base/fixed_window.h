#pragma once
// Counting limits on what callers may try: at most `limit` events in a
// window of time that opens with the first of them. Time comes from the
// caller, so that tests move a clock instead of waiting.

#include <chrono>
#include <map>
#include <string>
#include <string_view>

#include "permitd/base/clock.h"

namespace permitd {

class FixedWindow {
 public:
  FixedWindow(int limit, std::chrono::seconds length) : limit_(limit), length_(length) {}

  // Zero when one more event may count at `now`; else how long until the
  // window ends (at least a second).
  std::chrono::seconds wait(TimePoint now) const;
  void count(TimePoint now);
  // Takes back one event counted at `now`'s window (a check that passed).
  void uncount();
  TimePoint ends() const { return opened_ + length_; }

 private:
  int limit_;
  std::chrono::seconds length_;
  TimePoint opened_{};
  int used_ = 0;
};

// A window per key (an account name, an e-mail address). A key is kept
// only while its window is open, so the table holds no more keys than the
// events of one window made.
class KeyedWindows {
 public:
  KeyedWindows(int limit, std::chrono::seconds length) : limit_(limit), length_(length) {}

  std::chrono::seconds wait(std::string_view key, TimePoint now) const;
  void count(std::string_view key, TimePoint now);
  void uncount(std::string_view key);
  size_t keys() const { return windows_.size(); }

 private:
  void sweep(TimePoint now);

  int limit_;
  std::chrono::seconds length_;
  std::map<std::string, FixedWindow, std::less<>> windows_;
  std::multimap<TimePoint, std::string> closing_;  // when each key's window ends
};

// Seconds from `d`, rounded up, for messages such as "try again in 12 s".
std::string whole_seconds(std::chrono::seconds d);

}  // namespace permitd
