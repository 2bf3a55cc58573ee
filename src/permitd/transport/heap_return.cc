#include "permitd/transport/heap_return.h"

#include <malloc.h>

#include <cstddef>

#include "permitd/transport/guard_limits.h"

namespace permitd {
namespace {

// Freed memory is handed back at most this often.
constexpr std::chrono::seconds kReturnEvery{1};

// The largest block the heap places among the others rather than in a
// mapping of its own (the C library takes no more than this): a large
// page's rows, their reply and its encoding stay within it, as they stay
// within the free memory kept at the heap's top (kKeptFreeBytes).
constexpr int kLargestHeapBlock = 32 << 20;

}  // namespace

bool keep_freed_memory() {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator is not the C library's heap.
  return true;
#else
  return mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock) != 0 &&
         mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes) != 0;
#endif
}

bool HeapReturn::due(Time now, int most_since_last, int calls_running) {
  crowd_seen_ = crowd_seen_ || most_since_last >= kCrowd;
  if (!crowd_seen_ || now - last_ < kReturnEvery) return false;
  last_ = now;
  // Calls still running free what they took later, whether the crowd is
  // still there or only its last calls are: once more after they ended.
  crowd_seen_ = calls_running > 0;
  return true;
}

}  // namespace permitd
