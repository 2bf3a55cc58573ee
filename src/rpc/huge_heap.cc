#include "rpc/huge_heap.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace rpc {
namespace {

// The size of a huge page on x86-64 and arm64 with 4 KiB pages.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// The prepared part is grown by this many huge pages more than asked: one is
// lost at each end to aligning the part to huge pages.
constexpr std::size_t kAlignmentSlack = 2 * kHugePage;

// Blocks up to the prepared size plus this much stay on the heap and freed
// memory up to it is kept: gRPC's own buffers come and go beside the reply,
// and a block given a mapping of its own, or memory handed back to the
// kernel, would land outside the prepared part.
constexpr std::size_t kKeepSlack = 4 * kHugePage;

// The gap below the first huge page is held by one block so that it is not
// handed out first (on small pages). The C library puts its header of two
// words in front of a block and rounds sizes up to 16 bytes: the block asked
// for is the gap less that much, so that it fits in the gap; a gap too small
// to be worth holding gets a token block, which only marks the work done.
constexpr std::size_t kChunkOverhead = 32;
constexpr std::size_t kSmallestHeldGap = 2 * kChunkOverhead;

// The block holding the gap; kept reachable, never freed.
void* held_gap = nullptr;

}  // namespace

bool grow_heap_on_huge_pages(std::size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator is not the C library's heap.
  (void)bytes;
  return true;
#endif
  // The guarded link's thread may ask while the main thread does.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (held_gap != nullptr) return true;
  // mallopt takes an int.
  if (bytes > static_cast<std::size_t>(std::numeric_limits<int>::max()) - kKeepSlack) return false;
  const std::size_t keep = bytes + kKeepSlack;
  // mallopt answers 0 for a value it refuses; the heap is then not grown
  // (a setting made before the refusal stays: it only keeps more).
  if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(keep)) == 0) return false;
  if (mallopt(M_TRIM_THRESHOLD, static_cast<int>(keep)) == 0) return false;
  if (mallopt(M_TOP_PAD, 0) == 0) return false;
  const std::size_t size = bytes + kAlignmentSlack;
  void* block = std::malloc(size);
  if (block == nullptr) return false;
  // The whole huge pages inside the block: from `gap` bytes in to `end`.
  const auto at = reinterpret_cast<std::uintptr_t>(block);
  const std::size_t gap = (kHugePage - at % kHugePage) % kHugePage;
  const std::size_t end = gap + (size - gap) / kHugePage * kHugePage;
  if (end > gap) madvise(static_cast<char*>(block) + gap, end - gap, MADV_HUGEPAGE);
  std::free(block);
  // The freed block is the top of the heap again; the next allocation of
  // the gap's size is carved from its start.
  held_gap = std::malloc(gap > kSmallestHeldGap ? gap - kChunkOverhead : 1);
  return true;
}

bool share_main_heap_among_threads() { return mallopt(M_ARENA_MAX, 1) != 0; }

}  // namespace rpc
