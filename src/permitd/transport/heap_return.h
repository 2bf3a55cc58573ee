#pragma once
// When the memory the service's calls freed goes back to the system. The
// heap keeps what calls free (see keep_freed_memory), so that the next large
// reply finds its pages already there rather than faulting them in again, at
// 15-30 us a page; only a crowd (see kCrowd) leaves more behind than the next
// calls will use, and what it took is handed back, once a second while it
// lasts and until a second comes when no call is running.

#include <chrono>

namespace permitd {

// Sets the C library's heap to keep freed memory for the calls to come: its
// own rules would hand back the top of the heap, or unmap a large block,
// whenever a large reply is freed, and the next one would pay for its pages
// again. False when the heap refused a setting.
bool keep_freed_memory();

class HeapReturn {
 public:
  using Time = std::chrono::steady_clock::time_point;

  // `now`: the start; a crowd seen within a second of it waits for the
  // second to pass.
  explicit HeapReturn(Time now) : last_(now) {}

  // Told the most connections or calls there were at once since the last
  // call, and how many calls are running now; true when freed memory is to
  // be handed back now.
  bool due(Time now, int most_since_last, int calls_running);

 private:
  bool crowd_seen_ = false;
  Time last_;
};

}  // namespace permitd
