#pragma once
// The user page reader's cases, kept once: user_table_test checks the reader
// against protobuf's parser on them, and the fuzz seed writer
// (fuzz/write_seeds.cc) starts the user list reply's fuzzing from the
// replies.

#include <cstdint>
#include <string>
#include <vector>

#include "support/wire_bytes.h"

namespace test_cases {

// A reply, and whether protobuf decodes it.
struct UserReplyCase {
  const char* name;
  std::string bytes;
  bool decodes;
};

inline std::vector<UserReplyCase> user_reply_cases() {
  const std::string user = wire::len(1, "u-1") + wire::len(2, "kel@example.com") +
                           wire::len(3, "kelto") + wire::num(4, 2) +
                           wire::len(5, "2026-01-02T03:04:05Z") + wire::len(6, "Kel To") +
                           wire::len(7, "+1 555 0100");
  return {
      {"empty reply", "", true},
      {"a user and the page numbers",
       wire::num(1, 2) + wire::num(2, 1) + wire::num(3, 10) + wire::len(4, user), true},
      {"fields left out show a dash or nothing", wire::len(4, wire::len(3, "x")), true},
      {"a negative role in ten bytes", wire::len(4, user + wire::num(4, ~std::uint64_t{0})), true},
      {"a role past 32 bits keeps its low bits",
       wire::len(4, user + wire::num(4, (std::uint64_t{1} << 32) + 5)), true},
      {"a role of another wire type is skipped", wire::len(4, user + wire::len(4, "7")), true},
      {"a creation time that is no time", wire::len(4, wire::len(5, "soon\x1b[0m")), true},
      {"a phone number that is not UTF-8", wire::len(4, wire::len(7, "\xe2\x82")), false},
      {"a role cut short", wire::len(4, wire::tag(4, wire::kVarint) + "\x80"), false},
  };
}

}  // namespace test_cases
