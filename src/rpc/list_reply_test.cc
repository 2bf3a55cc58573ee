/*
 * Builds list replies byte by byte, reads them with read_list_reply and compares the rows and page
 * numbers that come out. Small replies go through one table of accepted and refused cases, each
 * row flattened to a string so that a mismatch is easy to read. A second test fills a reply up to
 * the client's size limit and checks order and count as the rows arrive.
 */
#include "rpc/list_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rpc/grpc_transport.h"
#include "support/wire_bytes.h"

namespace rpc {
namespace {

using wire::group;
using wire::len;
using wire::num;
using wire::tag;

// A row type of each kind of field the reader knows.
constexpr RowSchema test_schema() {
  RowSchema s;
  // Text and number slots index separate arrays, so fields 1 and 2 can both use slot 0. Fields
  // left unset here, such as 9 to 14 in the cases, stay kUnknown and are skipped.
  s.fields[1] = {RowFieldKind::kText, 0};
  s.fields[2] = {RowFieldKind::kInt32, 0};
  s.fields[3] = {RowFieldKind::kMessage, 0};
  s.fields[4] = {RowFieldKind::kCheckedText, 0};
  s.fields[5] = {RowFieldKind::kText, 1};
  return s;
}
constexpr RowSchema kSchema = test_schema();

struct Read {
  bool ok = false;
  ListPage page;
  std::vector<std::string> rows;  // "<text 0>|<text 1>|<number 0>" each
};

Read read(const std::string& bytes, TextCheck check = TextCheck::kCheck) {
  Read r;
  r.ok = read_list_reply(
      bytes, kSchema, &r.page,
      [&](const Row& row) {
        // The row's views point into `bytes`, often a temporary of the caller, so the text is
        // copied to outlive it.
        r.rows.push_back(std::string(row.text[0]) + "|" + std::string(row.text[1]) + "|" +
                         std::to_string(row.number[0]));
      },
      check);
  return r;
}

// The 4 is the reply's rows field; field 4 inside a row is the checked text of kSchema.
std::string row(const std::string& body) { return len(4, body); }

TEST(ListReply, ReadsWhatTheParserAcceptsAndRefusesTheRest) {
  // 0xc3 opens a two-byte sequence, but 0x28 is not a continuation byte.
  const std::string bad_utf8 = "\xc3\x28";
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    std::vector<std::string> rows{};  // when ok
    ListPage page{};                  // when ok
  };
  // Lengths are held to the enclosing message, not just to the buffer. In "a string longer than
  // its row" the row has 3 bytes; the string's tag and length take 2, so its length of 4 exceeds
  // the 1 left, though the bytes do follow.
  const std::vector<Case> cases = {
      {"empty reply", "", true, {}},
      {"page and rows in order",
       num(1, 30) + num(2, 2) + num(3, 10) + row(len(1, "k1") + num(2, 7)) + row(len(5, "x")),
       true,
       {"k1||7", "|x|0"},
       {30, 2, 10}},
      {"unknown fields of every wire type, at the top and in a row",
       num(9, 1) + tag(10, wire::kFixed32) + "abcd" + group(11, num(1, 1)) + num(1, 5) +
           row(len(12, "zz") + tag(13, wire::kFixed64) + "12345678" + len(1, "k") +
               group(14, len(1, "g"))),
       true,
       {"k||0"},
       {5, 0, 0}},
      {"a field repeated: the last wins",
       num(1, 1) + num(1, 2) + row(len(1, "first") + num(2, 1) + len(1, "last") + num(2, 2)),
       true,
       {"last||2"},
       {2, 0, 0}},
      {"a known field of another wire type is skipped",
       len(1, "not a number") +
           row(num(1, 5) + len(2, "not a number") + tag(5, wire::kFixed32) + "abcd"),
       true,
       {"||0"}},
      {"int32 from a ten-byte varint", row(num(2, ~std::uint64_t{0})), true, {"||-1"}},
      {"a nested message with scalar fields",
       row(len(3, num(1, 1) + len(2, "s")) + len(1, "k")),
       true,
       {"k||0"}},
      {"a row cut short", row(len(1, "key")).substr(0, 5), false},
      {"a string longer than its row", tag(4, wire::kLen) + wire::varint(3) + len(1, "long"),
       false},
      {"a nested message cut short", row(tag(3, wire::kLen) + wire::varint(5) + num(1, 1)), false},
      {"a varint cut short", num(1, 300).substr(0, 2), false},
      {"field number 0", num(0, 1), false},
      {"an end of group outside a group", tag(7, wire::kEndGroup), false},
      {"a group never ended", tag(7, wire::kStartGroup) + num(1, 1), false},
      {"wire type 6", tag(7, 6), false},
      {"text that is not UTF-8", row(len(1, bad_utf8)), false},
      {"checked text that is not UTF-8", row(len(4, bad_utf8)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read r = read(c.bytes);
    EXPECT_EQ(r.ok, c.ok);
    // A refused reply may leave some rows and a partial page behind, so neither is compared.
    if (!c.ok || !r.ok) continue;
    EXPECT_EQ(r.rows, c.rows);
    EXPECT_EQ(r.page.total, c.page.total);
    EXPECT_EQ(r.page.page, c.page.page);
    EXPECT_EQ(r.page.page_size, c.page.page_size);
  }
  // A reply read a second time is not checked for UTF-8 again.
  EXPECT_TRUE(read(row(len(1, bad_utf8)), TextCheck::kCheckedBefore).ok);
}

TEST(ListReply, LargestPageIsReadRowByRowInOrder) {
  // As many rows as fit in the largest reply the client accepts.
  std::string bytes = num(1, 1'000'000) + num(2, 1) + num(3, 100'000);
  int rows = 0;
  for (;; ++rows) {
    const std::string r = row(len(1, "K-" + std::to_string(rows)) + num(2, rows));
    // The row that would pass the limit is not added, and the break skips the increment, so `rows`
    // counts just those appended.
    if (bytes.size() + r.size() > static_cast<std::size_t>(kMaxReplyBytes)) break;
    bytes += r;
  }
  ASSERT_GT(rows, 100'000);
  int seen = 0;
  bool in_order = true;
  ListPage page;
  ASSERT_TRUE(read_list_reply(bytes, kSchema, &page, [&](const Row& r) {
    // Once false the flag stays false, which gives one failure at the end instead of one for every
    // later row.
    in_order = in_order && r.text[0] == "K-" + std::to_string(seen) && r.number[0] == seen;
    ++seen;
  }));
  EXPECT_EQ(seen, rows);
  EXPECT_TRUE(in_order);
  EXPECT_EQ(page.total, 1'000'000u);
  EXPECT_EQ(page.page_size, 100'000u);
}

}  // namespace
}  // namespace rpc
