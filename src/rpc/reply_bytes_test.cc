// A reply kept in one piece, whatever pieces it arrived in.

#include "rpc/reply_bytes.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace rpc {
namespace {

Reply pieces(const std::vector<std::string>& parts) {
  auto owned = std::make_shared<std::vector<std::string>>(parts);
  Reply r;
  for (const std::string& p : *owned) r.chunks.emplace_back(p);
  r.owner = owned;
  return r;
}

TEST(ReplyBytes, JoinsPiecesInOrder) {
  // Large enough for a buffer of its own mapping, with pieces of every size.
  std::string big(3 << 20, 'x');
  for (std::size_t i = 0; i < big.size(); i += 4093) big[i] = static_cast<char>('a' + i % 26);
  struct Case {
    const char* name;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"no piece", {}},
      {"empty pieces", {"", ""}},
      {"pieces with an empty one", {"ab", "", "cde", "f"}},
      {"a large reply", {big.substr(0, 5), big.substr(5, 1 << 20), big.substr(5 + (1 << 20))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string whole;
    for (const std::string& p : c.parts) whole += p;
    ReplyBytes bytes;
    bytes.assign(pieces(c.parts));
    EXPECT_EQ(bytes.view(), whole);
  }
}

TEST(ReplyBytes, KeepsEachReplyWhole) {
  // One object for replies one after another, each larger than the buffer
  // the one before needed, and back to small and to a single piece.
  ReplyBytes bytes;
  for (std::size_t size : {std::size_t{10}, std::size_t{5000}, std::size_t{3} << 20,
                           std::size_t{(3 << 20) + 1}, std::size_t{7}, std::size_t{0}}) {
    SCOPED_TRACE(size);
    std::string whole(size, '.');
    for (std::size_t i = 0; i < size; ++i) whole[i] = static_cast<char>('a' + (i * 7 + size) % 26);
    const std::size_t half = size / 2;
    bytes.assign(pieces({whole.substr(0, half), whole.substr(half)}));
    EXPECT_EQ(bytes.view(), whole);
  }
  bytes.assign(pieces({"one piece"}));
  EXPECT_EQ(bytes.view(), "one piece");
}

TEST(ReplyBytes, OnePieceIsNotCopied) {
  ReplyBytes bytes;
  Reply r = pieces({"only"});
  const char* at = r.chunks[0].data();
  bytes.assign(std::move(r));
  EXPECT_EQ(bytes.view(), "only");
  EXPECT_EQ(bytes.view().data(), at);
}

}  // namespace
}  // namespace rpc
