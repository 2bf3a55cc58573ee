// The license page read where the reply lies, against protobuf's own parser:
// the same bytes must be accepted and refused, and an accepted reply must
// print as the decoded message printed through the table writer does, in
// whatever pieces it is written.

#include "commands/license_table.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/license_table_test_cases.h"
#include "commands/list_cells.h"
#include "proto/license/message.pb.h"
#include "support/escaped_table.h"
#include "support/wire_bytes.h"

namespace {

using license::License;
using test_cases::license;

// The page of a decoded message.
std::string page_of(const License::ListFilterResponse& m) {
  std::vector<std::vector<std::string>> rows;
  for (const auto& l : m.licenses()) {
    rows.push_back({l.license_key(), l.application(), l.license_type(), l.status(),
                    l.creator_user(), formatExpiration(l.expiration_time())});
  }
  return "Total: " + std::to_string(m.total()) + " (page " + std::to_string(m.page()) + ", size " +
         std::to_string(m.page_size()) + ")\n" +
         escaped_table("LicenseKey\tApp\tType\tStatus\tCreator\tExpiration\n", rows);
}

// Compares the reader with protobuf on `bytes`; gives whether they decode.
bool check_same(const std::string& bytes) {
  License::ListFilterResponse m;
  const bool parsed = m.ParseFromString(bytes);
  ListTable table;
  const bool read = read_license_list(bytes, &table);
  EXPECT_EQ(read, parsed);
  if (!read || !parsed) return false;
  const std::string want = page_of(m);
  for (std::size_t piece : {std::size_t{1}, std::size_t{100}, kPagePiece}) {
    StringOutput out;
    render_license_list(table, out, piece);
    EXPECT_EQ(out.data, want) << "written in pieces of " << piece;
  }
  return true;
}

TEST(LicenseTable, DecodesAsProtobufDoes) {
  for (const test_cases::LicenseReplyCase& c : test_cases::license_reply_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check_same(c.bytes), c.decodes);
  }
}

// Changes bytes of a good reply at random: the reader and protobuf must
// still agree on every result. PERMITCTL_TEST_SEED replays a run.
TEST(LicenseTable, AgreesWithProtobufOnDamagedReplies) {
  std::uint64_t seed = std::random_device{}();
  if (const char* s = std::getenv("PERMITCTL_TEST_SEED")) seed = std::strtoull(s, nullptr, 10);
  std::printf("PERMITCTL_TEST_SEED=%llu\n", static_cast<unsigned long long>(seed));
  SCOPED_TRACE("PERMITCTL_TEST_SEED=" + std::to_string(seed));
  std::mt19937_64 rng(seed);

  const std::string good = wire::num(1, 300) + license("ABCD-1234", "2025-03-01T12:00:00Z") +
                           wire::group(30, wire::num(1, 1)) + license("K\xc3\xa9", "never") +
                           wire::num(2, 1) + license("Z");
  int decoded = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = good;
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      const std::size_t at = rng() % bytes.size();
      switch (rng() % 4) {
        case 0: bytes[at] = static_cast<char>(rng()); break;
        case 1: bytes.erase(at, 1); break;
        case 2: bytes.insert(at, 1, static_cast<char>(rng())); break;
        default: bytes.resize(at); break;
      }
    }
    if (check_same(bytes)) ++decoded;
    if (testing::Test::HasFailure()) {
      ADD_FAILURE() << "round " << round;
      break;
    }
  }
  // Both outcomes must have been exercised for the comparison to mean anything.
  EXPECT_GT(decoded, 0);
  EXPECT_LT(decoded, 3000);
}

}  // namespace
