// What permitd's connection guard costs a normal call: unary calls on one
// connection, one after another, against the same trivial service started
// twice, once with every connection relayed through the guard and once
// handed to gRPC directly. Rounds alternate so that the machine's drift
// falls on both alike.
//
// Each round also makes FRESH calls each on a connection of its own, timed
// from before the connection to the answer: what one run of the
// command-line client costs.
//
// Usage: guard_cost [ROUNDS [CALLS [FRESH]]]
//        (default 10 rounds of 2000 calls and 200 fresh connections)

#include <grpcpp/grpcpp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "permitd/transport/server.h"
#include "proto/license/license.grpc.pb.h"

namespace {

using Clock = std::chrono::steady_clock;

class Trivial final : public license::LicenseManager::Service {
  grpc::Status CheckIsNeedGuide(grpc::ServerContext*, const license::Empty*,
                                license::Guide::CheckResponse* resp) override {
    resp->set_need_guide(false);
    return grpc::Status::OK;
  }
};

// Microseconds of one call on `stub`; a failed call ends the run.
double timed_call(license::LicenseManager::Stub& stub) {
  grpc::ClientContext ctx;
  license::Empty req;
  license::Guide::CheckResponse resp;
  const auto t0 = Clock::now();
  if (grpc::Status st = stub.CheckIsNeedGuide(&ctx, req, &resp); !st.ok()) {
    std::fprintf(stderr, "call failed: %s\n", st.error_message().c_str());
    std::exit(1);
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// Microseconds of each of `calls` calls.
std::vector<double> run_calls(license::LicenseManager::Stub& stub, int calls) {
  std::vector<double> us;
  us.reserve(static_cast<size_t>(calls));
  for (int i = 0; i < calls; ++i) us.push_back(timed_call(stub));
  return us;
}

// Microseconds of `n` calls, each the first on a connection of its own.
std::vector<double> run_fresh(const std::string& address, int n) {
  std::vector<double> us;
  us.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    grpc::ChannelArguments args;
    args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    auto stub = license::LicenseManager::NewStub(
        grpc::CreateCustomChannel(address, grpc::InsecureChannelCredentials(), args));
    us.push_back(timed_call(*stub));
  }
  return us;
}

double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
  const int calls = argc > 2 ? std::atoi(argv[2]) : 2000;
  const int fresh = argc > 3 ? std::atoi(argv[3]) : 200;
  Trivial service;
  struct Side {
    const char* name;
    bool guarded;
    permitd::RunningServer server;
    std::unique_ptr<license::LicenseManager::Stub> stub;
    std::vector<double> us;
    std::vector<double> fresh_us;
  } sides[2] = {{"guarded", true, {}, nullptr, {}, {}}, {"direct", false, {}, nullptr, {}, {}}};
  for (Side& s : sides) {
    permitd::TransportLimits limits;
    limits.guarded = s.guarded;
    auto running = permitd::start_server("127.0.0.1:0", &service, limits);
    if (!running.ok()) {
      std::fprintf(stderr, "%s\n", running.message().c_str());
      return 1;
    }
    s.server = std::move(running.value());
    s.stub = license::LicenseManager::NewStub(
        grpc::CreateChannel(s.server.address, grpc::InsecureChannelCredentials()));
    run_calls(*s.stub, 200);  // connect and warm up
  }
  for (int r = 0; r < rounds; ++r)
    for (Side& s : sides) {
      auto us = run_calls(*s.stub, calls);
      s.us.insert(s.us.end(), us.begin(), us.end());
      auto first = run_fresh(s.server.address, fresh);
      s.fresh_us.insert(s.fresh_us.end(), first.begin(), first.end());
    }
  std::printf("%d rounds of %d unary calls on one connection\n", rounds, calls);
  for (Side& s : sides)
    std::printf("%-8s median %7.1f us  p90 %7.1f us  p99 %7.1f us\n", s.name, quantile(s.us, 0.5),
                quantile(s.us, 0.9), quantile(s.us, 0.99));
  std::printf("%d rounds of %d calls, each the first on a new connection\n", rounds, fresh);
  for (Side& s : sides)
    std::printf("%-8s median %7.1f us  p90 %7.1f us  p99 %7.1f us\n", s.name,
                quantile(s.fresh_us, 0.5), quantile(s.fresh_us, 0.9), quantile(s.fresh_us, 0.99));
  for (Side& s : sides) s.server.stop(std::chrono::milliseconds(100));
  return 0;
}
