// The user page read where the reply lies, against protobuf's own parser:
// the same bytes accepted and refused, and an accepted reply printed as its
// decoded message printed through the table writer is.

#include "commands/user_table.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/list_cells.h"
#include "commands/user_table_test_cases.h"
#include "proto/license/message.pb.h"
#include "support/escaped_table.h"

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
  for (const test_cases::UserReplyCase& c : test_cases::user_reply_cases()) {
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
