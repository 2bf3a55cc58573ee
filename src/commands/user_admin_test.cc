// Sending verification codes and administering regular users, run in
// process against the fake service.

#include <stdlib.h>
#include <time.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "proto/license/message.pb.h"
#include "support/cli_failure.h"
#include "support/cli_harness.h"

namespace {

using license::Common;
using license::User;

// Sets the process's local time zone for one scope.
class LocalZone {
 public:
  // Sets TZ and calls tzset so that the C library takes up the new zone. The variable belongs to
  // the whole process, which matters here because the commands under test run in process.
  explicit LocalZone(const char* tz) {
    // The text is copied because the pointer from getenv may stop being valid once setenv changes
    // the variable.
    if (const char* old = getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  // Puts back what the constructor found. A TZ that was unset is unset again, since an empty TZ
  // would mean UTC and not the system's default zone.
  ~LocalZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // A copy would restore the zone at its own end, while the first object's scope was still
  // running.
  LocalZone(const LocalZone&) = delete;
  LocalZone& operator=(const LocalZone&) = delete;

 private:
  // Empty when TZ was not set at all, which is kept apart from TZ set to an empty text.
  std::optional<std::string> old_;
};

// Each case runs one command in its own harness and compares the whole output, the procedures
// called and the single recorded request.
TEST(UserAdmin, CommandsSendTheirFlagsWithTheCachedToken) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string procedure;
    // Gets the one request recorded for `procedure` and decodes it as the message type that
    // procedure takes.
    std::function<void(const RecordedRequest&)> check;
    // What follows the banner on standard output.
    std::string out;
  };
  const Case cases[] = {
      {"email send names the address as typed",
       {"user", "email", "send", "--email", " Ops@Example.COM ", "stray"},
       "EmailSendCode",
       [](const RecordedRequest& r) {
         // Blanks and capitals reach the service untouched, and the extra word "stray" does not
         // make the command fail.
         EXPECT_EQ(r.as<Common::Email::SendRequest>().email(), " Ops@Example.COM ");
       },
       "Email code sent to  Ops@Example.COM  successfully\n"},
      {"update with every flag",
       {"user", "update", "regular", "--accountID", "u-7", "--realName", "Kel To", "--countryCode",
        "+1", "--phoneNumber", "5550104477"},
       "UpdateRegularUserInfo",
       [](const RecordedRequest& r) {
         auto m = r.as<User::RegularUser::UpdateInfoRequest>();
         EXPECT_EQ(m.id(), "u-7");
         EXPECT_EQ(m.real_name(), "Kel To");
         EXPECT_EQ(m.country_code(), "+1");
         EXPECT_EQ(m.phone_number(), "5550104477");
       },
       "Regular user updated successfully\n"},
      {"update with the account alone sends empty fields",
       {"user", "update", "regular", "--accountID", "x"},
       "UpdateRegularUserInfo",
       [](const RecordedRequest& r) {
         auto m = r.as<User::RegularUser::UpdateInfoRequest>();
         EXPECT_EQ(m.id(), "x");
         // A string field that is absent reads back as empty, so these checks hold whether the
         // command leaves the field out or sets it to an empty text.
         EXPECT_EQ(m.real_name(), "");
         EXPECT_EQ(m.country_code(), "");
         EXPECT_EQ(m.phone_number(), "");
       },
       "Regular user updated successfully\n"},
      {"delete",
       {"user", "delete", "regular", "--accountID", "u-9"},
       "DeleteRegularUser",
       [](const RecordedRequest& r) { EXPECT_EQ(r.as<User::ID>().id(), "u-9"); },
       "Regular user deleted successfully\n"},
      {"list defaults",
       {"user", "list", "regular"},
       "GetRegularUserList",
       [](const RecordedRequest& r) {
         auto m = r.as<User::RegularUser::ListFilterRequest>();
         // With no flags the request asks for page 1 with 10 users and no name filter.
         EXPECT_EQ(m.page(), 1u);
         EXPECT_EQ(m.page_size(), 10u);
         EXPECT_EQ(m.filter_name(), "");
       },
       "Total: 0\nID  Username  Email  Role  RealName  PhoneNumber  CreateTime\n"},
      {"list with zero page and size",
       {"user", "list", "regular", "--page", "0", "--pageSize", "0", "--name", "kel to"},
       "GetRegularUserList",
       [](const RecordedRequest& r) {
         auto m = r.as<User::RegularUser::ListFilterRequest>();
         // An explicit 0 goes out as 0; it is not replaced by the defaults 1 and 10.
         EXPECT_EQ(m.page(), 0u);
         EXPECT_EQ(m.page_size(), 0u);
         EXPECT_EQ(m.filter_name(), "kel to");
       },
       "Total: 0\nID  Username  Email  Role  RealName  PhoneNumber  CreateTime\n"},
      {"list with the largest page",
       {"user", "list", "regular", "--page", "18446744073709551615"},
       "GetRegularUserList",
       [](const RecordedRequest& r) {
         // The value is 2^64 - 1, so the flag and the field must both carry a full unsigned 64-bit
         // number. A signed 64-bit parse would refuse it.
         EXPECT_EQ(r.as<User::RegularUser::ListFilterRequest>().page(), 18446744073709551615u);
       },
       "Total: 0\nID  Username  Email  Role  RealName  PhoneNumber  CreateTime\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness for each case keeps the recorded procedures and requests to that case's calls.
    CliHarness h;
    CliRun r = h.run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, h.banner() + c.out);
    EXPECT_EQ(r.err, "");
    // The order counts: the gate's CheckIsNeedGuide comes first, then the command's one call, and
    // nothing after it.
    EXPECT_EQ(h.fake.procedures(), (std::vector<std::string>{"CheckIsNeedGuide", c.procedure}));
    auto reqs = h.fake.requests(c.procedure);
    // Stops here on a wrong count, because reqs[0] below would otherwise read past the end of an
    // empty list.
    ASSERT_EQ(reqs.size(), 1u);
    // `user email send` too goes through the authenticated client.
    EXPECT_TRUE(reqs[0].has_authorization);
    // The token expected is the one whose expiry lies 3600 seconds after the harness's clock.
    EXPECT_EQ(reqs[0].authorization, CliHarness::token_expiring_at(h.now + 3600));
    c.check(reqs[0]);
  }
}

// Each command meets two refusals: an ordinary one, which leaves the token cache as it was, and a
// token error, which empties it.
TEST(UserAdmin, RefusedCallsAreWrapped) {
  struct Case {
    std::vector<std::string> args;
    std::string procedure;
    std::string wrapper;
  };
  const Case cases[] = {
      {{"user", "email", "send", "--email", "a@b"}, "EmailSendCode", "failed to send email code: "},
      {{"user", "update", "regular", "--accountID", "a"},
       "UpdateRegularUserInfo",
       "failed to update regular user: "},
      {{"user", "delete", "regular", "--accountID", "a"},
       "DeleteRegularUser",
       "failed to delete regular user: "},
      {{"user", "list", "regular"}, "GetRegularUserList", "failed to list regular users: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.procedure);
    {
      CliHarness h;
      // Read before the run, so that the comparison below shows the command left the cache alone.
      const std::string cache = h.read_token_cache();
      // Status 5 is NotFound in gRPC, and the expected message spells it by that name.
      h.fake.fail(c.procedure, 5, "no such user");
      CliRun r = h.run(c.args);
      EXPECT_TRUE(failed_with(r, c.wrapper + "rpc error: code = NotFound desc = no such user"));
      // Only the banner is printed: no success line, and for the list no total or table header.
      EXPECT_EQ(r.out, h.banner());
      EXPECT_EQ(h.read_token_cache(), cache);
    }
    {
      // The token-error rule applies to all of them, the code request of
      // `user email send` included.
      SCOPED_TRACE("token error");
      CliHarness h;
      h.fake.fail(c.procedure, 16, "code: 10007, token is invalid or expired");
      CliRun r = h.run(c.args);
      EXPECT_TRUE(failed_with(r, c.wrapper +
                                     "token error [rpc error: code = Unauthenticated desc = code: "
                                     "10007, token is invalid or expired], clearing the cached "
                                     "token"));
      // The cache file stays in place with both tokens emptied; it is not deleted.
      EXPECT_EQ(h.read_token_cache(), R"({"AccessToken":"","RefreshToken":""})");
    }
  }
}

// A missing required flag is noticed later than a malformed flag value: the gate has already
// called the service by then, but no delete request goes out.
TEST(UserAdmin, DeleteWithoutAccountFailsAfterTheGate) {
  CliHarness h;
  CliRun r = h.run({"user", "delete", "regular"});
  EXPECT_TRUE(failed_with(r, R"(required flag(s) "accountID" not set)"));
  EXPECT_EQ(h.fake.procedures(), std::vector<std::string>{"CheckIsNeedGuide"});
}

// A negative number, a word and a fraction are each refused while the flags are parsed.
TEST(UserAdmin, ListPageFlagMustBeUnsigned) {
  for (const char* bad : {"-1", "x", "1.5"}) {
    SCOPED_TRACE(bad);
    CliHarness h;
    CliRun r = h.run({"user", "list", "regular", "--page", bad});
    EXPECT_EQ(r.status, 1);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // text begins this way. The wording after the flag's name is left open.
    EXPECT_EQ(r.err.rfind("Error: invalid argument \"" + std::string(bad) + "\" for \"--page\"", 0),
              0u)
        << r.err;
    // A flag error comes before the gate: the service hears nothing.
    EXPECT_TRUE(h.fake.requests().empty());
  }
}

// Builds one user of a list reply. The arguments follow the order of the printed columns, and the
// strings are taken by value so that they can be moved into the message.
User::ListContent entry(std::string id, std::string username, std::string email, int role,
                        std::string real_name, std::string phone, std::string create_time) {
  User::ListContent e;
  e.set_id(std::move(id));
  e.set_username(std::move(username));
  e.set_email(std::move(email));
  e.set_user_role(role);
  e.set_real_name(std::move(real_name));
  e.set_phone_number(std::move(phone));
  e.set_create_time(std::move(create_time));
  return e;
}

TEST(UserAdmin, ListPrintsTheTotalAndAnAlignedTable) {
  // Creation times are printed in local time, so the zone is fixed to make 12:00:00Z come out as
  // 12:00:00.
  LocalZone utc("UTC");
  CliHarness h;
  User::RegularUser::ListFilterResponse resp;
  // The total is printed from the reply and not counted from the rows: 42 here, with two users in
  // the data.
  resp.set_total(42);
  resp.set_page(3);  // not shown
  resp.set_page_size(7);
  *resp.add_data() =
      entry("u-1", "kelto", "k@example.com", 1, "Kel To", "5550104477", "2025-03-01T12:00:00Z");
  // Empty optional cells show "-"; empty id and email stay empty.
  *resp.add_data() = entry("", "anon", "", -3, "", "", "");
  h.fake.reply("GetRegularUserList", resp);
  CliRun r = h.run({"user", "list", "regular"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Each column is as wide as its longest cell or heading plus two blanks: "u-1" makes the ID
  // column 3 + 2 = 5 wide, and the blank id of the second row is padded to the same 5.
  EXPECT_EQ(r.out,
            h.banner() +
                "Total: 42\n"
                "ID   Username  Email          Role  RealName  PhoneNumber  CreateTime\n"
                "u-1  kelto     k@example.com  1     Kel To    5550104477   2025-03-01 12:00:00\n"
                "     anon                     -3    -         -            -\n");
}

// Prints one reply under two zones and checks each row's time in both.
TEST(UserAdmin, ListShowsCreationTimesInTheLocalZone) {
  struct Case {
    std::string create_time;
    std::string utc;
    std::string utc_plus_8;
  };
  // For example 12:00:00.5+02:00 is 10:00 in UTC and 18:00 eight hours east, with the fraction
  // dropped, while 23:30 at -01:00 falls on the next day. A date without a time is printed as it
  // came, and an empty one as a dash.
  const Case cases[] = {
      {"2025-03-01T12:00:00Z", "2025-03-01 12:00:00", "2025-03-01 20:00:00"},
      {"2025-03-01T12:00:00.5+02:00", "2025-03-01 10:00:00", "2025-03-01 18:00:00"},
      {"2025-03-01T23:30:00-01:00", "2025-03-02 00:30:00", "2025-03-02 08:30:00"},
      {"0001-01-01T00:00:00Z", "0001-01-01 00:00:00", "0001-01-01 08:00:00"},
      {"2025-03-01", "2025-03-01", "2025-03-01"},
      {"", "-", "-"},
  };
  // Every other cell is the same in each row, so the columns line up the
  // same way whatever the times are.
  const std::string header =
      "Total: 6\nID  Username  Email  Role  RealName  PhoneNumber  CreateTime\n";
  // Each one-letter value is padded to its heading's width plus two, as "u" to 2 + 2 = 4
  // characters.
  const std::string cells = "u   n         e      0     r         p            ";
  User::RegularUser::ListFilterResponse resp;
  resp.set_total(6);
  for (const Case& c : cases) *resp.add_data() = entry("u", "n", "e", 0, "r", "p", c.create_time);

  // POSIX zone texts count hours west of Greenwich, so "-8" means eight hours east. The angle
  // brackets allow a zone name with a sign and digits.
  for (const char* zone : {"UTC", "<+08>-8"}) {
    SCOPED_TRACE(zone);
    // Lives for one pass of the loop, so the former zone is back before the next one is set.
    LocalZone local(zone);
    std::string want = header;
    for (const Case& c : cases) want += cells + (zone[0] == 'U' ? c.utc : c.utc_plus_8) + "\n";
    CliHarness h;
    h.fake.reply("GetRegularUserList", resp);
    CliRun r = h.run({"user", "list", "regular"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, h.banner() + want);
  }
}

}  // namespace
