#pragma once
// A buffer of a few megabytes that the program fills once: a whole reply, or
// a large piece of output. On these machines every page touched for the
// first time costs a fault that is dear next to the work done on the page,
// so the buffer asks the kernel for huge pages, where it has them.

#include <cstddef>

class LargeBuffer {
 public:
  LargeBuffer() = default;
  // Room for `size` bytes; nothing is touched yet. A buffer of size 0, or
  // one the system refuses, has data() == nullptr.
  explicit LargeBuffer(std::size_t size);
  ~LargeBuffer();
  LargeBuffer(LargeBuffer&& other) noexcept;
  LargeBuffer& operator=(LargeBuffer&& other) noexcept;
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;

  char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void release();

  void* map_ = nullptr;  // what was mapped
  std::size_t map_size_ = 0;
  char* data_ = nullptr;
  std::size_t size_ = 0;
};
