// `license list`: the filter request, the total line from the reply and the
// aligned table with its expiration column.

#include <time.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "proto/license/message.pb.h"
#include "support/cli_harness.h"

namespace {

using license::License;

// The heading line when no cell is wider than its heading, with two spaces between columns. A
// longer cell widens the line, as in the mixed widths case, which writes it out.
const std::string kHeader = "LicenseKey  App  Type  Status  Creator  Expiration\n";

TEST(LicenseList, FlagsFillTheFilter) {
  struct Case {
    std::vector<std::string> flags;
    std::uint64_t page, page_size;
    std::string type, app, creator, status;
  };
  // Without flags the request carries 1 and 10, while an explicit 0 is sent as 0 and not replaced
  // by the default. The last case takes the largest 64-bit page and values outside the flags'
  // lists ("Tarvo" with a capital, "gone"), which must pass unchanged, and a positional argument,
  // which must do no harm.
  const Case cases[] = {
      {{}, 1, 10, "", "", "", ""},
      {{"--page", "0", "--pageSize", "0"}, 0, 0, "", "", "", ""},
      {{"--page", "18446744073709551615", "--pageSize", "3", "--type", "trial", "--app", "Tarvo",
        "--creator", "kelto", "--status", "gone", "positional"},
       18446744073709551615u,
       3,
       "trial",
       "Tarvo",
       "kelto",
       "gone"},
  };
  for (const Case& c : cases) {
    CliHarness h;
    std::vector<std::string> args = {"license", "list"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    // No reply is set for this call, and the run is still expected to succeed; the test looks at
    // the request.
    CliRun r = h.run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    auto reqs = h.fake.requests("GetLicenseList");
    ASSERT_EQ(reqs.size(), 1u);
    License::ListFilterRequest req;
    ASSERT_TRUE(reqs[0].parse_into(&req));
    EXPECT_EQ(req.page(), c.page);
    EXPECT_EQ(req.page_size(), c.page_size);
    EXPECT_EQ(req.license_type(), c.type);
    EXPECT_EQ(req.application(), c.app);
    EXPECT_EQ(req.creator_user(), c.creator);
    EXPECT_EQ(req.status(), c.status);
  }
}

// The order is that of the printed columns, not that of the message's field numbers.
struct Row {
  std::string key, app, type, status, creator, expiration;
};

// The numbers are set as given and not derived from the rows, so a case can give a total that
// differs from the row count.
License::ListFilterResponse reply_of(std::uint64_t total, std::uint64_t page,
                                     std::uint64_t page_size, const std::vector<Row>& rows) {
  License::ListFilterResponse resp;
  resp.set_total(total);
  resp.set_page(page);
  resp.set_page_size(page_size);
  for (const Row& r : rows) {
    auto* l = resp.add_licenses();
    l->set_license_key(r.key);
    l->set_application(r.app);
    l->set_license_type(r.type);
    l->set_status(r.status);
    l->set_creator_user(r.creator);
    l->set_expiration_time(r.expiration);
    // Filled in although the table has no column for them: if either value were printed, the exact
    // comparison of the output would fail.
    l->set_device_id("not shown");
    l->set_create_time("2020-01-01T00:00:00Z");
  }
  return resp;
}

// Runs the command against the given reply and returns standard output after the banner, so the
// cases compare the total line and the table alone.
std::string listed(const License::ListFilterResponse& reply,
                   const std::vector<std::string>& flags = {}) {
  CliHarness h;
  h.fake.reply("GetLicenseList", reply);
  std::vector<std::string> args = {"license", "list"};
  args.insert(args.end(), flags.begin(), flags.end());
  CliRun r = h.run(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // With a start position of 0, rfind can match at the beginning only, which makes this a test for
  // a prefix.
  EXPECT_EQ(r.out.rfind(h.banner(), 0), 0u) << r.out;
  return r.out.substr(h.banner().size());
}

TEST(LicenseList, PrintsTheTotalLineAndTable) {
  struct Case {
    std::string name;
    License::ListFilterResponse reply;
    std::vector<std::string> flags;
    std::string out;
  };
  // In the mixed widths case ABCDE-12345 makes the first column 11 wide, so LicenseKey gets one
  // space of padding and two of separation. The empty creator stays blank, while the empty
  // expiration is shown as "-". In the tab case the row has seven cells: "c" moves to the sixth
  // and is followed by just two spaces, since Expiration, the last heading cell, sets no column
  // width.
  const Case cases[] = {
      // The reply's numbers, not the flags'.
      {"empty page",
       reply_of(0, 3, 7, {}),
       {"--page", "9", "--pageSize", "1"},
       "Total: 0 (page 3, size 7)\n" + kHeader},
      {"largest numbers",
       reply_of(18446744073709551615u, 18446744073709551615u, 0, {}),
       {},
       "Total: 18446744073709551615 (page 18446744073709551615, size 0)\n" + kHeader},
      // Widths count characters: the Cyrillic type is 11 characters in 22 bytes.
      {"mixed widths",
       reply_of(2, 1, 10,
                {{"ABCDE-12345", "morvane", "официальный", "active", "kelto", ""},
                 {"K", "tarvo", "trial", "inactive", "", "never"}}),
       {},
       "Total: 2 (page 1, size 10)\n"
       "LicenseKey   App      Type         Status    Creator  Expiration\n"
       "ABCDE-12345  morvane  официальный  active    kelto    -\n"
       "K            tarvo    trial        inactive           never\n"},
      // Values are not escaped: a tab starts a new cell, a newline a new row.
      {"tab inside a value",
       reply_of(1, 1, 10, {{"k\t1", "a", "t", "s", "c", ""}}),
       {},
       "Total: 1 (page 1, size 10)\n" + kHeader + "k           1    a     t       s        c  -\n"},
      {"newline inside a value",
       reply_of(1, 1, 10, {{"k1\nk2", "a", "t", "s", "c", ""}}),
       {},
       "Total: 1 (page 1, size 10)\n" + kHeader +
           "k1\nk2          a    t     s       c        -\n"},
      // Control characters from the service never reach the terminal; the
      // column is as wide as the escaped text.
      {"control characters in a value",
       reply_of(1, 1, 10, {{"k\x1b[2J", "a", "t", "s", "c", "\xc2\x9b"}}),
       {},
       "Total: 1 (page 1, size 10)\n" + kHeader +
           "k\\x1b[2J    a    t     s       c        \\u009b\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(listed(c.reply, c.flags), c.out);
  }
}

// Sets TZ for the scope of a test and puts the old value back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    // Copied before setenv runs, because the pointer from getenv may no longer be valid after the
    // variable changes.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    // Makes the C library read TZ again; without it, local time conversions may go on using the
    // earlier zone.
    tzset();
  }
  ~ScopedTimeZone() {
    // An unset TZ and an empty one mean different zones, so the unset state is kept as an empty
    // optional and restored with unsetenv.
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // A copy would restore the old zone a second time, when its own scope ends.
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> old_;
};

TEST(LicenseList, ExpirationColumn) {
  struct Case {
    const char* tz;
    std::string expiration;
    std::string shown;
  };
  // Both dates in year 1 count as unlimited, also the one with another month and an offset, so the
  // choice does not rest on the very first instant. The offset in a POSIX zone string counts
  // westward: <+08>-8 is eight hours ahead of UTC, so 12:00 UTC is shown as 20:00.
  const Case cases[] = {
      {"UTC0", "", "-"},
      {"UTC0", "never", "never"},
      {"UTC0", "0001-01-01T00:00:00Z", "Unlimited"},
      {"UTC0", "0001-06-30T12:00:00+08:00", "Unlimited"},
      {"UTC0", "2025-03-01T12:00:00Z", "2025-03-01 12:00:00"},
      {"<+08>-8", "2025-03-01T12:00:00Z", "2025-03-01 20:00:00"},
  };
  // Every other cell is one character wide, so the row's prefix is fixed.
  const std::string prefix = "k           a    t     s       c        ";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tz) + " " + c.expiration);
    // Must be set before the command runs, as the expiration is formatted in the local zone.
    ScopedTimeZone tz(c.tz);
    std::string want = "Total: 1 (page 1, size 10)\n" + kHeader;
    want += prefix;
    want += c.shown;
    want += "\n";
    EXPECT_EQ(listed(reply_of(1, 1, 10, {{"k", "a", "t", "s", "c", c.expiration}})), want);
  }
}

}  // namespace
