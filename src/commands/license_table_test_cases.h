/*
 * Assembles protobuf replies byte by byte, both well formed and broken, and pairs each with
 * whether it decodes. Small builders make a license row and nested groups, and the case list joins
 * them with single fields, so a case can repeat, reorder or cut parts in ways a message object
 * would not write. The functions are inline because more than one source includes them, and they
 * keep no state between calls.
 */
#pragma once
// The license page reader's cases, kept once: license_table_test checks the
// reader against protobuf's parser on them, and the fuzz seed writer
// (fuzz/write_seeds.cc) starts the license list reply's fuzzing from the
// replies.

#include <string>
#include <vector>

#include "support/wire_bytes.h"

namespace test_cases {

// One license row of a reply, as field 4 of the page.
inline std::string license(const std::string& key, const std::string& expiration = "") {
  // These numbers belong to the row, not to the page: 4 here is the creation time, while the 4 in
  // the return line is the page's row field. Field 12 holds a nested message of two numbers.
  std::string row = wire::len(1, key) + wire::len(2, "tarvo") + wire::len(3, "trial") +
                    wire::len(4, "2025-01-01T00:00:00Z") + wire::len(5, "month") + wire::num(6, 3) +
                    wire::len(8, "kelto") + wire::len(9, "k@example.com") + wire::len(10, "dev-1") +
                    wire::len(11, "active") + wire::len(12, wire::num(1, 4) + wire::num(2, 40));
  // Left out when empty, so the default gives a row without field 7. Otherwise it comes after
  // field 12, which is valid, as wire fields may come in any order.
  if (!expiration.empty()) row += wire::len(7, expiration);
  return wire::len(4, row);
}

// Groups of an unknown field nested `depth` deep.
inline std::string nested_groups(int depth) {
  // Grows from the inside out: depth 2 gives a group 20 that holds an empty group 20, and depth 0
  // gives an empty string.
  std::string body;
  for (int i = 0; i < depth; ++i) body = wire::group(20, body);
  return body;
}

// A reply, and whether protobuf decodes it.
struct LicenseReplyCase {
  const char* name;
  std::string bytes;
  // Whether the bytes must be accepted. It is stated per case, so the test also fails when both
  // parsers agree on the wrong result.
  bool decodes;
};

// The two cases with "\x0a\x05k" have a row of 3 bytes holding a string that claims 5. Adding
// "rest" makes 5 bytes available in the reply, but they run past the row, so a reader must stop at
// the row's end and not at the reply's. The surrogate and the overlong form look like complete
// UTF-8 sequences and are still invalid, so checking the shape of the bytes is not enough.
inline std::vector<LicenseReplyCase> license_reply_cases() {
  using namespace std::string_literals;
  // Total 2, page 1, size 10, as a prefix for several cases. A number appended after it replaces
  // the earlier one: adding field 1 with 99 makes the total 99.
  const std::string page = wire::num(1, 2) + wire::num(2, 1) + wire::num(3, 10);
  // Literals with the s suffix contain zero bytes, at which a plain literal would be cut.
  // "\xc2\x9b" stands apart from "2J" because the 2 would otherwise be read as part of the hex
  // escape. A tag of 88 80 80 80 00 has the value 8, field 1 as a varint, and five bytes is the
  // limit; 70 as the fifth byte sets bits above the 32nd, which are dropped. Groups may nest 100
  // deep, and a row takes one level itself, which leaves 99 inside it.
  return {
      {"empty reply", "", true},
      {"two rows", page + license("ABCD-1", "2025-03-01T12:00:00Z") + license("EFGH-2"), true},
      {"rows between the numbers", license("A") + wire::num(1, 7) + license("B"), true},
      {"the last number wins", page + wire::num(1, 99) + wire::num(3, 5), true},
      {"the last value of a field wins",
       wire::len(4, wire::len(1, "first") + wire::len(11, "active") + wire::len(1, "second")),
       true},
      {"unknown fields of every wire type",
       page + wire::num(9, 1) + wire::tag(10, wire::kFixed64) + std::string(8, 'x') +
           wire::len(11, "\xff") + wire::group(12, wire::num(1, 1)) +
           wire::tag(13, wire::kFixed32) + "abcd" + license("K"),
       true},
      {"unknown fields in a row",
       wire::len(4, wire::len(1, "K") + wire::num(16, 1) + wire::len(1000, "\xff\xfe") +
                        wire::group(99, "")),
       true},
      {"known fields of another wire type are skipped",
       wire::len(1, "total as bytes") + wire::num(4, 5) +
           wire::len(4, wire::num(1, 5) + wire::len(6, "x") + wire::num(12, 1) + wire::len(2, "a")),
       true},
      {"the application's own fields may hold anything well formed",
       wire::len(4, wire::len(13, wire::len(1, "\xff") + wire::num(7, 1)) + wire::len(1, "K")),
       true},
      {"a key that is not UTF-8", wire::len(4, wire::len(1, "\xff")), false},
      {"a surrogate in a key", wire::len(4, wire::len(1, "\xed\xa0\x80")), false},
      {"an overlong form in a key", wire::len(4, wire::len(1, "\xc0\x80")), false},
      {"a field not shown that is not UTF-8", wire::len(4, wire::len(9, "a\xc3")), false},
      {"four-byte characters in a key", wire::len(4, wire::len(1, "\xf0\x9f\x98\x80")), true},
      {"control characters in values",
       wire::len(4, wire::len(1, "a\x1b[31m") +
                        wire::len(2,
                                  "\xc2\x9b"
                                  "2J") +
                        wire::len(7, "never\x7f")),
       true},
      {"tabs and newlines in values", wire::len(4, wire::len(1, "a\tb") + wire::len(8, "c\nd")),
       true},
      {"a broken nested message", wire::len(4, wire::len(12, wire::tag(1, wire::kVarint))), false},
      {"a tag cut short", page + "\x80", false},
      {"a number cut short", wire::tag(1, wire::kVarint) + "\xff", false},
      {"a length past the end", wire::tag(4, wire::kLen) + wire::varint(5) + "abc", false},
      {"a row longer than the reply", wire::tag(4, wire::kLen) + wire::varint(3) + "\x0a\x05k",
       false},
      {"a string longer than its row",
       wire::tag(4, wire::kLen) + wire::varint(3) + "\x0a\x05k" + "rest", false},
      {"wire type 6", wire::tag(9, 6), false},
      {"wire type 7", wire::tag(9, 7), false},
      {"an end of group at the top", wire::tag(9, wire::kEndGroup), false},
      {"an end of group in a row", wire::len(4, wire::tag(9, wire::kEndGroup)), false},
      {"a group closed by another field",
       wire::tag(9, wire::kStartGroup) + wire::tag(8, wire::kEndGroup), false},
      {"a group never closed", wire::tag(9, wire::kStartGroup) + wire::num(1, 1), false},
      {"field number 0", wire::tag(0, wire::kVarint) + wire::varint(1), false},
      {"tag 0", std::string(1, '\0'), false},
      {"a tag in five bytes", "\x88\x80\x80\x80\x00\x01"s, true},
      {"a tag in six bytes", "\x88\x80\x80\x80\x80\x00\x01"s, false},
      {"a tag whose fifth byte overflows", "\x88\x80\x80\x80\x70\x01", true},
      {"a length in five bytes", "\x22\x80\x80\x80\x80\x00"s, true},
      {"a length in six bytes", "\x22\x80\x80\x80\x80\x80\x00"s, false},
      {"a number in ten bytes",
       wire::tag(1, wire::kVarint) + "\xff\xff\xff\xff\xff\xff\xff\xff\xff\x7f", true},
      {"a number in eleven bytes",
       wire::tag(1, wire::kVarint) + "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", false},
      {"groups 100 deep", nested_groups(100), true},
      {"groups 101 deep", nested_groups(101), false},
      {"groups 99 deep in a row", wire::len(4, nested_groups(99)), true},
      {"groups 100 deep in a row", wire::len(4, nested_groups(100)), false},
  };
}

}  // namespace test_cases
