#include "util/huge_heap.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// The part of the heap below the first huge page, held so that it is not
// handed out first (on small pages); kept reachable, never freed.
void* held_gap = nullptr;

}  // namespace

void grow_heap_on_huge_pages(std::size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator is not the C library's heap.
  (void)bytes;
  return;
#endif
  if (held_gap != nullptr) return;  // done once a process
  // Large blocks would otherwise get mappings of their own, outside the
  // prepared part, and freeing would hand the prepared part back.
  const int keep = static_cast<int>(bytes + 4 * kHugePage);
  mallopt(M_MMAP_THRESHOLD, keep);
  mallopt(M_TRIM_THRESHOLD, keep);
  mallopt(M_TOP_PAD, 0);
  const std::size_t size = bytes + 2 * kHugePage;
  void* block = std::malloc(size);
  if (block == nullptr) return;
  const auto at = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (at + kHugePage - 1) / kHugePage * kHugePage;
  const std::uintptr_t last = (at + size) / kHugePage * kHugePage;
  if (last <= first) {
    std::free(block);
    return;
  }
  madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  std::free(block);
  // The freed block is the top of the heap again; the next allocation of
  // the gap's size is carved from its start.
  const std::size_t gap = static_cast<std::size_t>(first - at);
  held_gap = std::malloc(gap > 64 ? gap - 32 : 1);
}

void share_main_heap_among_threads() { mallopt(M_ARENA_MAX, 1); }
