#pragma once
// A stand-in service that answers every call successfully with an empty
// reply (every field at its zero value) and a large header: the initial
// metadata entry "x-padding" holding `padding_bytes` bytes. It listens on
// 127.0.0.1 at a port of its own choosing.

#include <cstddef>
#include <memory>
#include <string>

class PaddedHeaderService {
 public:
  explicit PaddedHeaderService(std::size_t padding_bytes);  // aborts the test on failure
  ~PaddedHeaderService();
  PaddedHeaderService(const PaddedHeaderService&) = delete;
  PaddedHeaderService& operator=(const PaddedHeaderService&) = delete;

  const std::string& address() const;  // "127.0.0.1:<port>"
  int calls() const;                   // calls answered so far

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};
