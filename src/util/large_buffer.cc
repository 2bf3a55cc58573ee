#include "util/large_buffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <utility>

namespace {

// The size of a huge page on x86-64 and arm64 with 4 KiB base pages.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

LargeBuffer::LargeBuffer(std::size_t size) {
  if (size == 0) return;
  // Below a huge page the advice cannot help; above it, the mapping is
  // aligned to a huge page so that its whole length can be backed by them.
  const bool huge = size >= kHugePage;
  const std::size_t length =
      huge ? (size + kHugePage - 1) / kHugePage * kHugePage + kHugePage : size;
  void* map = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return;
  map_ = map;
  map_size_ = length;
  char* at = static_cast<char*>(map);
  if (huge) {
    const auto address = reinterpret_cast<std::uintptr_t>(map);
    at += (kHugePage - address % kHugePage) % kHugePage;
    // Only advice: without huge pages the buffer still works.
    madvise(at, length - kHugePage, MADV_HUGEPAGE);
  }
  data_ = at;
  size_ = size;
}

LargeBuffer::~LargeBuffer() { release(); }

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : map_(std::exchange(other.map_, nullptr)),
      map_size_(std::exchange(other.map_size_, 0)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
  if (this != &other) {
    release();
    map_ = std::exchange(other.map_, nullptr);
    map_size_ = std::exchange(other.map_size_, 0);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void LargeBuffer::release() {
  if (map_ != nullptr) munmap(map_, map_size_);
  map_ = nullptr;
  map_size_ = 0;
  data_ = nullptr;
  size_ = 0;
}
