/*
 * Limits events per time window, with one counter or one per key. Asking for the wait changes
 * nothing, and counting does not enforce the limit, so a caller has to ask before it counts. The
 * keyed table goes with a second one ordered by closing time, which each count sweeps to drop
 * ended windows.
 */
#include "permitd/base/fixed_window.h"

#include <algorithm>

namespace permitd {

std::chrono::seconds FixedWindow::wait(TimePoint now) const {
  if (used_ < limit_ || now >= opened_ + length_) return std::chrono::seconds(0);
  auto left = std::chrono::ceil<std::chrono::seconds>(opened_ + length_ - now);
  return std::max(left, std::chrono::seconds(1));
}

void FixedWindow::count(TimePoint now) {
  // An uncount back to zero also makes the next event open a new window.
  if (used_ == 0 || now >= opened_ + length_) {
    opened_ = now;
    used_ = 0;
  }
  ++used_;
}

void FixedWindow::uncount() {
  if (used_ > 0) --used_;
}

std::chrono::seconds KeyedWindows::wait(std::string_view key, TimePoint now) const {
  auto it = windows_.find(key);
  return it == windows_.end() ? std::chrono::seconds(0) : it->second.wait(now);
}

void KeyedWindows::count(std::string_view key, TimePoint now) {
  // Sweeping comes first, as it may erase this very key's window.
  sweep(now);
  auto it = windows_.find(key);
  if (it == windows_.end()) {
    it = windows_.emplace(std::string(key), FixedWindow(limit_, length_)).first;
    closing_.emplace(now + length_, it->first);
  }
  it->second.count(now);
}

void KeyedWindows::uncount(std::string_view key) {
  auto it = windows_.find(key);
  if (it != windows_.end()) it->second.uncount();
}

void KeyedWindows::sweep(TimePoint now) {
  // Only windows that have ended are visited: the table is ordered by end.
  while (!closing_.empty() && closing_.begin()->first <= now) {
    auto node = closing_.extract(closing_.begin());
    auto it = windows_.find(node.mapped());
    if (it == windows_.end()) continue;
    if (it->second.ends() <= now) {
      windows_.erase(it);
    } else {  // reopened since: it closes later
      // The same entry is moved, so a key keeps a single one.
      node.key() = it->second.ends();
      closing_.insert(std::move(node));
    }
  }
}

std::string whole_seconds(std::chrono::seconds d) { return std::to_string(d.count()) + " s"; }

}  // namespace permitd
