#pragma once
// A stand-in service that speaks HTTP/2 itself, frame by frame, for answers
// no gRPC server library would send: a reply marked compressed whatever the
// client accepts, a status code outside the known ones, header blocks of many
// MiB cut into frames of a chosen size. It listens on 127.0.0.1 at a port of
// its own choosing and answers every call on every connection with the same
// scripted answer.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct RawAnswer {
  using Headers = std::vector<std::pair<std::string, std::string>>;
  // Sent after ":status: 200" and "content-type: application/grpc". With no
  // `message` and no `trailers`, they end the stream (a trailers-only answer).
  Headers headers;
  // The reply's bytes as they go on the wire after the 5-byte gRPC prefix,
  // when `has_message`; `compressed` sets the prefix's flag.
  bool has_message = false;
  bool compressed = false;
  std::string message;
  Headers trailers;
  // The largest HEADERS or CONTINUATION frame payload sent; a header block
  // beyond it goes on in CONTINUATION frames.
  std::size_t header_frame_size = 16384;
};

class RawGrpcService {
 public:
  explicit RawGrpcService(RawAnswer answer);  // aborts the test on failure
  ~RawGrpcService();
  RawGrpcService(const RawGrpcService&) = delete;
  RawGrpcService& operator=(const RawGrpcService&) = delete;

  const std::string& address() const;  // "127.0.0.1:<port>"
  int calls() const;                   // requests whose answer was begun

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// `size` zero bytes compressed with deflate, wrapped as gzip or as zlib (what
// gRPC calls "deflate"), made in pieces so that the whole never sits in
// memory.
enum class Wrapper { kGzip, kZlib };
std::string compressed_zeros(std::size_t size, Wrapper wrapper);
