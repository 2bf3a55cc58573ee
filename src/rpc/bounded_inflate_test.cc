#include "rpc/bounded_inflate.h"

#include <gtest/gtest.h>

#include "support/raw_grpc_service.h"

namespace rpc {
namespace {

// Inflating stops at the limit, whatever the size the data would inflate to,
// and whatever the pieces it comes in.
TEST(InflateBounded, StopsAtTheLimit) {
  constexpr std::size_t kLimit = 1 << 20;
  struct Case {
    std::size_t inflated;
    Wrapper wrapper;
    std::size_t piece;  // bytes per piece of the compressed data
    bool too_large;
  };
  const Case cases[] = {
      {0, Wrapper::kGzip, 7, false},
      {kLimit, Wrapper::kGzip, 1, false},
      {kLimit, Wrapper::kZlib, 1000, false},
      {kLimit + 1, Wrapper::kGzip, 1000, true},
      {std::size_t{1} << 32, Wrapper::kZlib, 1 << 16, true},  // 4 GiB
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.inflated) + " in pieces of " + std::to_string(c.piece));
    const std::string data = compressed_zeros(c.inflated, c.wrapper);
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0; at < data.size(); at += c.piece) {
      pieces.push_back(std::string_view(data).substr(at, c.piece));
    }
    Result<Inflated> r = inflate_bounded(
        pieces, c.wrapper == Wrapper::kGzip ? Compression::kGzip : Compression::kDeflate, kLimit);
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(r->too_large, c.too_large);
    EXPECT_EQ(r->bytes, c.too_large ? "" : std::string(c.inflated, '\0'));
  }
}

TEST(InflateBounded, DamagedDataFails) {
  const std::string data = compressed_zeros(1000, Wrapper::kGzip);
  const std::string_view cases[] = {std::string_view(data).substr(0, data.size() - 3), "plain", ""};
  for (std::string_view bytes : cases) {
    Result<Inflated> r = inflate_bounded({bytes}, Compression::kGzip, 1 << 20);
    EXPECT_FALSE(r.ok()) << bytes.size();
  }
  // Gzip data is no zlib data.
  EXPECT_FALSE(inflate_bounded({data}, Compression::kDeflate, 1 << 20).ok());
}

}  // namespace
}  // namespace rpc
