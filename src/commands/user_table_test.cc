// The user page read where the reply lies, against protobuf's own parser:
// the same bytes accepted and refused, and an accepted reply printed as its
// decoded message printed through the table writer is.

#include "commands/user_table.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/list_cells.h"
#include "proto/license/message.pb.h"
#include "support/escaped_table.h"
#include "support/wire_bytes.h"

namespace {

using license::User;

// The page of a decoded message.
std::string page_of(const User::RegularUser::ListFilterResponse& m) {
  auto dash = [](const std::string& v) { return v.empty() ? std::string("-") : v; };
  std::vector<std::vector<std::string>> rows;
  for (const auto& u : m.data()) {
    rows.push_back({u.id(), u.username(), u.email(), std::to_string(u.user_role()),
                    dash(u.real_name()), dash(u.phone_number()),
                    format_create_time(u.create_time())});
  }
  return "Total: " + std::to_string(m.total()) + "\n" +
         escaped_table("ID\tUsername\tEmail\tRole\tRealName\tPhoneNumber\tCreateTime\n", rows);
}

TEST(UserTable, DecodesAndPrintsAsProtobufDoes) {
  const std::string user = wire::len(1, "u-1") + wire::len(2, "kel@example.com") +
                           wire::len(3, "kelto") + wire::num(4, 2) +
                           wire::len(5, "2026-01-02T03:04:05Z") + wire::len(6, "Kel To") +
                           wire::len(7, "+1 555 0100");
  struct Case {
    const char* name;
    std::string bytes;
    bool decodes;
  };
  const Case cases[] = {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    User::RegularUser::ListFilterResponse m;
    const bool parsed = m.ParseFromString(c.bytes);
    ListTable table;
    const bool read = read_user_list(c.bytes, &table);
    EXPECT_EQ(parsed, c.decodes);
    ASSERT_EQ(read, parsed);
    if (!read) continue;
    StringOutput out;
    render_user_list(table, out, 16);
    EXPECT_EQ(out.data, page_of(m));
  }
}

}  // namespace
