#pragma once
// A stand-in service built on the gRPC server library and configured to
// compress its replies with gzip, as a real service may be: it answers every
// call with the same reply bytes. It listens on 127.0.0.1 at a port of its
// own choosing.

#include <memory>
#include <string>

class CompressingService {
 public:
  explicit CompressingService(std::string reply);  // aborts the test on failure
  ~CompressingService();
  CompressingService(const CompressingService&) = delete;
  CompressingService& operator=(const CompressingService&) = delete;

  const std::string& address() const;  // "127.0.0.1:<port>"

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};
