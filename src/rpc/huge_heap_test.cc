#include "rpc/huge_heap.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <thread>

namespace rpc {
namespace {

// Whether `p` lies in the main heap, the part of the data segment that the
// C library grows with brk; other heaps and mapped blocks lie elsewhere.
bool in_main_heap(const void* p) {
  const auto top = reinterpret_cast<std::uintptr_t>(sbrk(0));
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  return at < top && at >= top - mallinfo2().arena;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnAllocator = true;  // the sanitizer's allocator, not the C library's heap
#else
constexpr bool kOwnAllocator = false;
#endif

// Each test runs in a process of its own (ctest), as the settings last for
// the process.
TEST(HugeHeap, GrownHeapKeepsLargeBlocksAndRefusesSizesBeyondTheSettings) {
  if (kOwnAllocator) GTEST_SKIP() << "the C library's heap is not in use";
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  // A size the settings cannot express: refused, and a large block still
  // gets a mapping of its own.
  EXPECT_FALSE(grow_heap_on_huge_pages(std::size_t{1} << 31));
  void* mapped = std::malloc(4 * kMiB);
  EXPECT_FALSE(in_main_heap(mapped));
  std::free(mapped);

  ASSERT_TRUE(grow_heap_on_huge_pages(8 * kMiB));
  const std::size_t arena = mallinfo2().arena;
  EXPECT_GE(arena, 8 * kMiB);
  // A reply's worth stays on the prepared heap, which keeps it when freed.
  void* block = std::malloc(6 * kMiB);
  EXPECT_TRUE(in_main_heap(block));
  std::free(block);
  EXPECT_EQ(mallinfo2().arena, arena);
}

TEST(HugeHeap, ThreadsShareTheMainHeap) {
  if (kOwnAllocator) GTEST_SKIP() << "the C library's heap is not in use";
  ASSERT_TRUE(share_main_heap_among_threads());
  void* from_thread = nullptr;
  std::thread([&] { from_thread = std::malloc(64); }).join();
  EXPECT_TRUE(in_main_heap(from_thread));
  std::free(from_thread);
}

}  // namespace
}  // namespace rpc
