#include "permitd/state/service_state.h"

#include <gtest/gtest.h>

#include <functional>

#include "permitd/accounts/access_token.h"
#include "permitd/licenses/license_document.h"
#include "util/base64url.h"

namespace permitd {
namespace {

using namespace std::chrono_literals;

const std::string kKey(32, 'K');
const std::string kAdminEmail = "root@example.com";

class ServiceStateTest : public ::testing::Test {
 protected:
  ServiceStateTest() : state_(kKey, 3600s, [this] { return now_; }) {}

  std::string code_for(const std::string& email) {
    auto code = state_.send_code(std::nullopt, email);
    EXPECT_TRUE(code.ok());
    return code.ok() ? code.value() : "";
  }

  // Runs the first-run setup and logs the administrator in.
  std::string admin_token() {
    auto done = state_.setup_first_admin(
        NewAccount{"root", "rootpass", kAdminEmail, code_for(kAdminEmail)});
    EXPECT_TRUE(done.ok()) << done.error().message;
    return login("root", "rootpass");
  }

  std::string login(const std::string& user, const std::string& password) {
    auto pair = state_.login(user, password);
    EXPECT_TRUE(pair.ok()) << user;
    return pair.ok() ? pair->access_token : "";
  }

  std::string regular_user_id(const std::string& admin, const std::string& name) {
    std::string email = name + "@example.com";
    auto created = state_.create_regular_user(
        admin, NewAccount{name, name + "-pw", email, code_for(email), "Real " + name});
    EXPECT_TRUE(created.ok()) << created.error().message;
    auto list = state_.list_regular_users(admin, UserQuery{1, 100, name});
    EXPECT_TRUE(list.ok());
    for (const auto& u : list->items)
      if (u.username == name) return u.id;
    return "";
  }

  std::string regular_token(const std::string& admin, const std::string& name) {
    regular_user_id(admin, name);
    return login(name, name + "-pw");
  }

  std::string new_license(const std::string& token, const std::string& app = "tarvo",
                          const std::string& type = "trial") {
    LicenseRequest r{app, type, "day", 30, "dev", {}};
    if (app == "tarvo") r.limits = TarvoLimits{};
    if (app == "morvane") r.limits = MorvaneLimits{};
    auto l = state_.create_license(token, r);
    EXPECT_TRUE(l.ok()) << l.error().message;
    return l.ok() ? l->license_key : "";
  }

  TimePoint now_ = std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + 12h;
  ServiceState state_;
};

TEST_F(ServiceStateTest, FirstRunCreatesOneAdministratorOnly) {
  EXPECT_TRUE(state_.need_guide());
  auto info = state_.user_info(admin_token());
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->username, "root");
  EXPECT_EQ(info->role, kRoleAdmin);
  EXPECT_EQ(info->create_time, "2025-03-01T12:00:00Z");
  EXPECT_EQ(info->id.rfind("u-", 0), 0u);
  EXPECT_EQ(info->id.size(), 14u);
  EXPECT_FALSE(state_.need_guide());

  auto again = state_.setup_first_admin(
      NewAccount{"root2", "pw", "r2@example.com", code_for("r2@example.com")});
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().code, Code::kFailedPrecondition);
}

TEST_F(ServiceStateTest, BootstrapMakesTheFirstAdministratorOnce) {
  auto bad = state_.bootstrap_admin({"two words", "pw", kAdminEmail});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().code, Code::kInvalidArgument);
  EXPECT_TRUE(state_.need_guide());

  auto made = state_.bootstrap_admin({"root", "rootpass", kAdminEmail});
  ASSERT_TRUE(made.ok());
  EXPECT_TRUE(made.value());
  EXPECT_FALSE(state_.need_guide());
  auto again = state_.bootstrap_admin({"other", "pw", "o@example.com"});
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(again.value()) << "an administrator exists";
  EXPECT_TRUE(state_.login("root", "rootpass").ok());
  EXPECT_FALSE(state_.login("other", "pw").ok());
}

TEST_F(ServiceStateTest, VerificationCodesAreSixDigitsForOneUseWithinTenMinutes) {
  std::string code = code_for(kAdminEmail);
  EXPECT_EQ(code.size(), 6u);
  EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);

  auto with_code = [&](const std::string& c, const std::string& name = "root") {
    return state_.setup_first_admin(NewAccount{name, "rootpass", kAdminEmail, c});
  };
  std::string wrong = code == "000000" ? "000001" : "000000";
  auto refused = with_code(wrong);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, Code::kInvalidArgument);
  EXPECT_FALSE(with_code("").ok());
  EXPECT_FALSE(state_.setup_first_admin(NewAccount{"root", "pw", "other@example.com", code}).ok())
      << "a code belongs to its address";

  now_ += 10min;
  EXPECT_FALSE(with_code(code).ok()) << "expired";

  code = code_for(kAdminEmail);
  now_ += 9min + 59s;
  EXPECT_TRUE(with_code(code).ok());

  // Spent by the administrator above: a second account cannot reuse it.
  std::string admin = login("root", "rootpass");
  auto reuse = state_.create_admin(admin, NewAccount{"root2", "pw", kAdminEmail, code});
  ASSERT_FALSE(reuse.ok());
  EXPECT_EQ(reuse.error().code, Code::kInvalidArgument);
}

TEST_F(ServiceStateTest, FifthWrongCodeVoidsTheCode) {
  auto setup = [&](const std::string& c) {
    return state_.setup_first_admin(NewAccount{"root", "rootpass", kAdminEmail, c});
  };
  // Five wrong guesses first: the right code is then void, and a new one
  // survives four.
  for (int wrong_guesses : {5, 4}) {
    SCOPED_TRACE(wrong_guesses);
    const std::string code = code_for(kAdminEmail);
    const std::string wrong = code == "000000" ? "000001" : "000000";
    for (int i = 0; i < wrong_guesses; ++i) {
      auto r = setup(wrong);
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().message, kBadCodeMessage);
    }
    auto right = setup(code);
    EXPECT_EQ(right.ok(), wrong_guesses < kCodeAttempts);
    // Past the hour in which the address's wrong guesses count.
    now_ += 1h;
  }
  EXPECT_FALSE(state_.need_guide());
}

TEST_F(ServiceStateTest, PendingCodesAreBoundedAndExpiredOnesForgotten) {
  // Asked with a token: callers without one are held to a rate first.
  const Authorization admin = admin_token();
  for (size_t i = 0; i < kMaxPendingCodes; ++i)
    ASSERT_TRUE(state_.send_code(admin, "u" + std::to_string(i) + "@example.com").ok());
  auto full = state_.send_code(admin, "one-more@example.com");
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.error().code, Code::kResourceExhausted);
  EXPECT_TRUE(state_.send_code(admin, "u7@example.com").ok()) << "a new code, same address";

  now_ += kCodeLifetime;
  EXPECT_TRUE(state_.send_code(admin, "one-more@example.com").ok());
  for (size_t i = 1; i < kMaxPendingCodes; ++i)
    ASSERT_TRUE(state_.send_code(admin, "v" + std::to_string(i) + "@example.com").ok())
        << "the expired codes made room: " << i;
}

TEST_F(ServiceStateTest, RefusedCreationDoesNotSpendTheCode) {
  std::string admin = admin_token();
  std::string code = code_for("dup@example.com");
  auto dup = state_.create_regular_user(admin, NewAccount{"root", "pw", "dup@example.com", code});
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error().code, Code::kAlreadyExists);
  EXPECT_TRUE(
      state_.create_regular_user(admin, NewAccount{"fresh", "pw", "dup@example.com", code}).ok());
}

TEST_F(ServiceStateTest, SendCodeRefusesMalformedAddressesAndBadTokens) {
  for (const char* email : {"", "root", "@example.com", "root@", "a@b@c", "ro ot@example.com"}) {
    auto r = state_.send_code(std::nullopt, email);
    ASSERT_FALSE(r.ok()) << email;
    EXPECT_EQ(r.error().code, Code::kInvalidArgument) << email;
  }
  EXPECT_TRUE(state_.send_code(std::string(), "a@localhost").ok()) << "empty token = none";
  auto bad = state_.send_code(std::string("forged"), "a@localhost");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, kInvalidTokenMessage);
}

TEST_F(ServiceStateTest, AccountValidation) {
  std::string admin = admin_token();
  struct Case {
    NewAccount account;
    const char* message;
  } cases[] = {
      {{"", "pw", "a@example.com"}, "username must be 1 to 64 characters without blanks"},
      {{"two words", "pw", "a@example.com"}, "username must be 1 to 64 characters without blanks"},
      {{std::string(65, 'u'), "pw", "a@example.com"},
       "username must be 1 to 64 characters without blanks"},
      {{"alice", "", "a@example.com"}, "password must not be empty"},
      {{"alice", "pw", "alice"}, "invalid e-mail address"},
  };
  for (auto& c : cases) {
    auto r = state_.create_regular_user(admin, c.account);
    ASSERT_FALSE(r.ok()) << c.message;
    EXPECT_EQ(r.error().code, Code::kInvalidArgument);
    EXPECT_EQ(r.error().message, c.message);
  }
}

TEST_F(ServiceStateTest, LoginChecksThePassword) {
  admin_token();
  for (auto [user, pw] : {std::pair{"root", "rootpasS"}, {"root", ""}, {"nobody", "rootpass"}}) {
    auto r = state_.login(user, pw);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, Code::kUnauthenticated);
    EXPECT_EQ(r.error().message, "invalid username or password");
  }
  auto pair = state_.login("root", "rootpass");
  ASSERT_TRUE(pair.ok());
  EXPECT_EQ(pair->role, kRoleAdmin);
  EXPECT_FALSE(pair->refresh_token.empty());
  auto claims = verify_access_token(kKey, pair->access_token);
  ASSERT_TRUE(claims.has_value());
  EXPECT_EQ(claims->exp - claims->iat, 3600);
}

// A login for a missing name does the same hashing work as one for a real
// name, so its time does not tell which names exist.
TEST_F(ServiceStateTest, LoginForAMissingNameChecksAPasswordToo) {
  admin_token();
  for (auto [user, pw] :
       {std::pair{"nobody", "rootpass"}, {"root", "wrong"}, {"root", "rootpass"}}) {
    const uint64_t before = state_.password_checks();
    (void)state_.login(user, pw);
    EXPECT_EQ(state_.password_checks(), before + 1) << user << " / " << pw;
  }
}

TEST_F(ServiceStateTest, TokenErrorsTellMissingFromRefused) {
  const std::string admin = admin_token();
  const std::string regular = regular_token(admin, "bob");
  const std::string other_key =
      sign_access_token(std::string(32, 'x'), *verify_access_token(kKey, admin));
  const std::string logged_out = login("root", "rootpass");
  ASSERT_TRUE(state_.logout(logged_out).ok());
  const std::string dot = admin.substr(0, admin.rfind('.'));

  struct Case {
    const char* what;
    Authorization auth;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {"valid", admin, nullptr},
      {"other user still valid", regular, nullptr},
      {"absent", std::nullopt, kMissingTokenMessage},
      {"empty", std::string(), kMissingTokenMessage},
      {"signed with another key", other_key, kInvalidTokenMessage},
      {"no signature", dot + ".", kInvalidTokenMessage},
      {"malformed", std::string("a.b"), kInvalidTokenMessage},
      {"bearer prefix", "Bearer " + admin, kInvalidTokenMessage},
      {"logged out", logged_out, kInvalidTokenMessage},
  };
  for (const auto& c : cases) {
    auto r = state_.user_info(c.auth);
    if (!c.message) {
      EXPECT_TRUE(r.ok()) << c.what;
      continue;
    }
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error().code, Code::kUnauthenticated) << c.what;
    EXPECT_EQ(r.error().message, c.message) << c.what;
  }
  EXPECT_EQ(std::string(kInvalidTokenMessage).find("cannot find the token"), std::string::npos);
}

TEST_F(ServiceStateTest, TokensExpireAfterTheirLifetime) {
  const std::string admin = admin_token();
  now_ += 3599s;
  EXPECT_TRUE(state_.user_info(admin).ok());
  now_ += 1s;
  auto r = state_.user_info(admin);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, kInvalidTokenMessage);
}

TEST_F(ServiceStateTest, DeletedUsersTokensStopWorking) {
  const std::string admin = admin_token();
  const std::string id = regular_user_id(admin, "carol");
  const std::string carol = login("carol", "carol-pw");
  ASSERT_TRUE(state_.delete_regular_user(admin, id).ok());
  EXPECT_FALSE(state_.user_info(carol).ok());
}

TEST_F(ServiceStateTest, RefreshSwapsThePairOnce) {
  admin_token();
  auto pair = state_.login("root", "rootpass");
  ASSERT_TRUE(pair.ok());
  auto fresh = state_.refresh(pair->access_token, pair->refresh_token);
  ASSERT_TRUE(fresh.ok()) << fresh.error().message;
  EXPECT_TRUE(state_.user_info(fresh->access_token).ok());
  EXPECT_FALSE(state_.user_info(pair->access_token).ok()) << "old access token ends";
  auto reuse = state_.refresh(fresh->access_token, pair->refresh_token);
  ASSERT_FALSE(reuse.ok());
  EXPECT_EQ(reuse.error().code, Code::kUnauthenticated);
  EXPECT_FALSE(state_.refresh(fresh->access_token, "made-up").ok());
}

TEST_F(ServiceStateTest, PasswordsChangeAndReset) {
  const std::string admin = admin_token();
  const std::string id = regular_user_id(admin, "dave");
  const std::string dave = login("dave", "dave-pw");

  auto wrong_old = state_.change_password(dave, "nope", "new-pw");
  ASSERT_FALSE(wrong_old.ok());
  EXPECT_EQ(wrong_old.error().code, Code::kInvalidArgument);
  ASSERT_TRUE(state_.change_password(dave, "dave-pw", "new-pw").ok());
  EXPECT_FALSE(state_.login("dave", "dave-pw").ok());
  EXPECT_TRUE(state_.login("dave", "new-pw").ok());

  ASSERT_TRUE(state_.reset_password(admin, id, "reset-pw").ok());
  EXPECT_TRUE(state_.login("dave", "reset-pw").ok());
  auto unknown = state_.reset_password(admin, "u-000000000000", "x");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().code, Code::kNotFound);
}

TEST_F(ServiceStateTest, NewPasswordEndsEverySessionBegunBefore) {
  const std::string admin = admin_token();
  const std::string id = regular_user_id(admin, "gina");
  const struct {
    const char* what;
    std::function<Outcome<Done>(const std::string& own_token, const std::string& password)> change;
  } ways[] = {
      {"change", [&](const std::string& own,
                     const std::string& pw) { return state_.change_password(own, pw, pw + "+"); }},
      {"reset", [&](const std::string&,
                    const std::string& pw) { return state_.reset_password(admin, id, pw + "+"); }},
  };
  std::string password = "gina-pw";
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    auto first = state_.login("gina", password);
    auto second = state_.login("gina", password);
    ASSERT_TRUE(first.ok() && second.ok());
    ASSERT_TRUE(way.change(second->access_token, password).ok());
    password += "+";

    for (const auto& pair : {first.value(), second.value()}) {
      auto info = state_.user_info(pair.access_token);
      ASSERT_FALSE(info.ok());
      EXPECT_EQ(info.error().code, Code::kUnauthenticated);
      EXPECT_EQ(info.error().message, kInvalidTokenMessage);
    }
    auto fresh = state_.login("gina", password);
    ASSERT_TRUE(fresh.ok());
    EXPECT_TRUE(state_.user_info(fresh->access_token).ok());
    // The refresh tokens of before are gone too, even with a fresh access token.
    auto refreshed = state_.refresh(fresh->access_token, first->refresh_token);
    ASSERT_FALSE(refreshed.ok());
    EXPECT_EQ(refreshed.error().message, kInvalidTokenMessage);
  }
  EXPECT_TRUE(state_.user_info(admin).ok()) << "other users keep their sessions";
}

// A refusal never repeats what the caller sent: a message holding the
// token-error text would make a client throw away a good token.
TEST_F(ServiceStateTest, RefusalsDoNotEchoTheRequest) {
  const std::string admin = admin_token();
  const std::string bait = "code: 10007 \x1b[2J";
  auto message = [](const auto& outcome) {
    return outcome.ok() ? std::string() : outcome.error().message;
  };
  const std::string replies[] = {
      message(state_.export_license(admin, bait)),
      message(state_.delete_license(admin, bait)),
      message(state_.invalidate_license(admin, bait)),
      message(state_.restore_license(admin, bait)),
      message(state_.default_config(admin, bait)),
      message(state_.delete_regular_user(admin, bait)),
      message(state_.reset_password(admin, bait, "pw")),
      message(state_.update_regular_user(admin, UserUpdate{bait})),
      message(state_.send_code(std::nullopt, bait)),
      message(state_.create_license(admin, LicenseRequest{bait, "trial", "day", 1, "d", {}})),
      message(state_.create_license(admin, LicenseRequest{"tarvo", bait, "day", 1, "d", {}})),
      message(state_.create_license(admin, LicenseRequest{"tarvo", "trial", bait, 1, "d", {}})),
      message(state_.create_regular_user(admin, NewAccount{"x", "pw", bait, "1"})),
      message(state_.create_regular_user(admin, NewAccount{"x", "pw", "x@example.com", bait})),
      message(state_.create_regular_user(
          admin, NewAccount{"root", "pw", "r@example.com", code_for("r@example.com")})),
  };
  for (const std::string& reply : replies) {
    EXPECT_FALSE(reply.empty()) << "every call above is refused";
    EXPECT_EQ(reply.find("10007"), std::string::npos) << reply;
    EXPECT_EQ(reply.find("root"), std::string::npos) << reply;
  }
}

TEST_F(ServiceStateTest, RegularUsersAreRefusedAdministration) {
  const std::string admin = admin_token();
  std::string eve = regular_token(admin, "eve");
  const std::string id = regular_user_id(admin, "frank");
  const std::string key = new_license(admin);
  const std::string code = code_for("x@example.com");
  const NewAccount account{"x", "pw", "x@example.com", code};

  auto refusal = [](const auto& outcome) -> std::optional<Failure> {
    if (outcome.ok()) return std::nullopt;
    return outcome.error();
  };
  struct Case {
    const char* what;
    std::function<std::optional<Failure>()> call;
  };
  const Authorization as_eve = eve;
  const Case admin_only[] = {
      {"create admin", [&] { return refusal(state_.create_admin(as_eve, account)); }},
      {"create regular", [&] { return refusal(state_.create_regular_user(as_eve, account)); }},
      {"list users", [&] { return refusal(state_.list_regular_users(as_eve, {})); }},
      {"update user", [&] { return refusal(state_.update_regular_user(as_eve, {id})); }},
      {"delete user", [&] { return refusal(state_.delete_regular_user(as_eve, id)); }},
      {"reset password", [&] { return refusal(state_.reset_password(as_eve, id, "pw")); }},
      {"delete license", [&] { return refusal(state_.delete_license(as_eve, key)); }},
  };
  for (const auto& c : admin_only) {
    auto f = c.call();
    ASSERT_TRUE(f.has_value()) << c.what;
    EXPECT_EQ(f->code, Code::kPermissionDenied) << c.what;
    EXPECT_EQ(f->message, "permission denied: administrators only") << c.what;
  }

  // What a regular user may do.
  EXPECT_TRUE(state_.user_info(eve).ok());
  ASSERT_TRUE(state_.change_password(eve, "eve-pw", "eve-pw2").ok());
  eve = login("eve", "eve-pw2");
  std::string own = new_license(eve, "morvane");
  auto list = state_.list_licenses(eve, {});
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(list->total, 2u);
  EXPECT_TRUE(state_.invalidate_license(eve, key).ok());
  EXPECT_TRUE(state_.restore_license(eve, key).ok());
  EXPECT_TRUE(state_.export_license(eve, own).ok());
  EXPECT_TRUE(state_.default_config(eve, "").ok());
  // And the code prepared above still works for an administrator.
  EXPECT_TRUE(state_.create_admin(admin, account).ok());
}

TEST_F(ServiceStateTest, RegularUserListFiltersAndPages) {
  const std::string admin = admin_token();
  for (const char* name : {"anna", "ben", "joanna", "carl"}) regular_user_id(admin, name);

  auto all = state_.list_regular_users(admin, UserQuery{0, 0, ""});
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all->total, 4u) << "the administrator is not listed";
  EXPECT_EQ(all->page, 1u);
  EXPECT_EQ(all->page_size, 10u);

  auto anna = state_.list_regular_users(admin, UserQuery{1, 10, "ANNA"});
  ASSERT_TRUE(anna.ok());
  ASSERT_EQ(anna->items.size(), 2u);
  EXPECT_EQ(anna->items[0].username, "anna");
  EXPECT_EQ(anna->items[1].username, "joanna");

  auto by_real_name = state_.list_regular_users(admin, UserQuery{1, 10, "real ben"});
  ASSERT_TRUE(by_real_name.ok());
  EXPECT_EQ(by_real_name->total, 1u);

  auto second = state_.list_regular_users(admin, UserQuery{2, 3, ""});
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->total, 4u);
  ASSERT_EQ(second->items.size(), 1u);
  EXPECT_EQ(second->items[0].username, "carl");
}

TEST_F(ServiceStateTest, UpdateAndDeleteReachRegularUsersOnly) {
  const std::string admin = admin_token();
  const std::string id = regular_user_id(admin, "gina");
  const std::string admin_id = state_.user_info(admin)->id;

  ASSERT_TRUE(state_.update_regular_user(admin, UserUpdate{id, "Gina G", "555", "+1"}).ok());
  auto list = state_.list_regular_users(admin, UserQuery{1, 10, "gina"});
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->items.size(), 1u);
  EXPECT_EQ(list->items[0].real_name, "Gina G");
  EXPECT_EQ(list->items[0].phone_number, "555");

  for (const std::string& target : {admin_id, std::string("u-ffffffffffff")}) {
    auto u = state_.update_regular_user(admin, UserUpdate{target, "x", "", ""});
    ASSERT_FALSE(u.ok());
    EXPECT_EQ(u.error().code, Code::kNotFound);
    auto d = state_.delete_regular_user(admin, target);
    ASSERT_FALSE(d.ok());
    EXPECT_EQ(d.error().code, Code::kNotFound);
  }
  ASSERT_TRUE(state_.delete_regular_user(admin, id).ok());
  EXPECT_EQ(state_.list_regular_users(admin, {})->total, 0u);
}

TEST_F(ServiceStateTest, CreatedLicenseRecordsItsCreatorAndTimes) {
  const std::string admin = admin_token();
  auto l = state_.create_license(
      admin, LicenseRequest{"tarvo", "official", "month", 1, "dev-9", TarvoLimits{4, 40}});
  ASSERT_TRUE(l.ok());
  EXPECT_EQ(l->status, "active");
  EXPECT_EQ(l->creator_user, "root");
  EXPECT_EQ(l->creator_email, kAdminEmail);
  EXPECT_EQ(l->create_time, "2025-03-01T12:00:00Z");
  EXPECT_EQ(l->expiration_time, "2025-04-01T12:00:00Z");

  auto forever = state_.create_license(
      admin, LicenseRequest{"morvane", "trial", "unlimited", 0, "dev", MorvaneLimits{}});
  ASSERT_TRUE(forever.ok());
  EXPECT_EQ(forever->expiration_time, "0001-01-01T00:00:00Z");

  auto bad = state_.create_license(admin, LicenseRequest{"other", "trial", "day", 1, "d", {}});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().code, Code::kInvalidArgument);
  EXPECT_EQ(state_.list_licenses(admin, {})->total, 2u);
}

TEST_F(ServiceStateTest, LicenseListFiltersAndPagesInCreationOrder) {
  const std::string admin = admin_token();
  const std::string hank = regular_token(admin, "hank");
  std::vector<std::string> keys;
  keys.reserve(6);
  for (int i = 0; i < 5; ++i) keys.push_back(new_license(admin, i % 2 ? "morvane" : "tarvo"));
  keys.push_back(new_license(hank, "tarvo", "official"));
  ASSERT_TRUE(state_.invalidate_license(admin, keys[2]).ok());

  struct Case {
    LicenseQuery query;
    uint64_t total, page, page_size;
    std::vector<size_t> expected;  // indexes into keys
  } cases[] = {
      {{0, 0}, 6, 1, 10, {0, 1, 2, 3, 4, 5}},
      {{2, 4}, 6, 2, 4, {4, 5}},
      {{3, 4}, 6, 3, 4, {}},
      {{18446744073709551615u, 2}, 6, 18446744073709551615u, 2, {}},
      {{1, 1000000}, 6, 1, kDefaultMaxPageSize, {0, 1, 2, 3, 4, 5}},
      {{1, 10, "", "tarvo"}, 4, 1, 10, {0, 2, 4, 5}},
      {{1, 10, "official"}, 1, 1, 10, {5}},
      {{1, 10, "", "", "hank"}, 1, 1, 10, {5}},
      {{1, 10, "", "", "", "inactive"}, 1, 1, 10, {2}},
      {{1, 2, "", "tarvo", "root", "active"}, 2, 1, 2, {0, 4}},
      {{1, 10, "", "Tarvo"}, 0, 1, 10, {}},
  };
  for (const auto& c : cases) {
    auto page = state_.list_licenses(admin, c.query);
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page->total, c.total);
    EXPECT_EQ(page->page, c.page);
    EXPECT_EQ(page->page_size, c.page_size);
    std::vector<std::string> got, want;
    for (const auto& l : page->items) got.push_back(l.license_key);
    for (size_t i : c.expected) want.push_back(keys[i]);
    EXPECT_EQ(got, want) << "page " << c.query.page << " app " << c.query.application;
  }
}

TEST_F(ServiceStateTest, LicenseLifecycle) {
  const std::string admin = admin_token();
  const std::string key = new_license(admin);
  auto code_of = [](const Outcome<Done>& o) {
    return o.ok() ? 0 : static_cast<int>(o.error().code);
  };
  const int precondition = static_cast<int>(Code::kFailedPrecondition);
  const int not_found = static_cast<int>(Code::kNotFound);

  EXPECT_EQ(code_of(state_.restore_license(admin, key)), precondition) << "restore active";
  EXPECT_EQ(code_of(state_.invalidate_license(admin, key)), 0);
  EXPECT_EQ(state_.list_licenses(admin, {})->items[0].status, "inactive");
  EXPECT_EQ(code_of(state_.invalidate_license(admin, key)), precondition) << "invalidate twice";
  EXPECT_EQ(code_of(state_.restore_license(admin, key)), 0);
  EXPECT_EQ(state_.list_licenses(admin, {})->items[0].status, "active");

  for (const std::string& k : {std::string("NOPE"), std::string()}) {
    EXPECT_EQ(code_of(state_.invalidate_license(admin, k)), not_found);
    EXPECT_EQ(code_of(state_.restore_license(admin, k)), not_found);
    EXPECT_EQ(code_of(state_.delete_license(admin, k)), not_found);
    auto e = state_.export_license(admin, k);
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error().code, Code::kNotFound);
  }

  auto exported = state_.export_license(admin, key);
  ASSERT_TRUE(exported.ok());
  EXPECT_EQ(exported->mime_type, "application/json");
  EXPECT_EQ(exported->file_path, "exports/" + key + ".lic");
  EXPECT_NE(exported->content.find(key), std::string::npos);
  EXPECT_TRUE(verify_license_document(exported->content, kKey));

  EXPECT_EQ(code_of(state_.delete_license(admin, key)), 0);
  EXPECT_EQ(state_.list_licenses(admin, {})->total, 0u);
  EXPECT_EQ(code_of(state_.delete_license(admin, key)), not_found);
}

TEST_F(ServiceStateTest, DefaultConfigPerApplication) {
  const std::string admin = admin_token();
  auto all = state_.default_config(admin, "");
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[0].application, "tarvo");
  ASSERT_EQ((*all)[0].custom_fields.size(), 2u);
  EXPECT_EQ((*all)[0].custom_fields[1].key, "tarvo_max_clients");
  EXPECT_EQ((*all)[0].custom_fields[1].default_value, "100");

  auto morvane = state_.default_config(admin, "morvane");
  ASSERT_TRUE(morvane.ok());
  ASSERT_EQ(morvane->size(), 1u);
  EXPECT_EQ((*morvane)[0].custom_fields[0].en_name, "Max monitoring clients");

  auto unknown = state_.default_config(admin, "other");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().code, Code::kNotFound);
}

TEST_F(ServiceStateTest, PreloadedLicensesAreMixedAndOwnedByBench) {
  state_.preload_licenses(20);
  EXPECT_TRUE(state_.need_guide()) << "no account is made for them";
  const std::string admin = admin_token();
  auto all = state_.list_licenses(admin, LicenseQuery{1, 100});
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all->total, 20u);
  EXPECT_EQ(state_.list_licenses(admin, LicenseQuery{1, 100, "", "", "bench"})->total, 20u);
  for (const char* status : {"active", "inactive"})
    EXPECT_GT(state_.list_licenses(admin, LicenseQuery{1, 100, "", "", "", status})->total, 0u);
  for (const char* type : {"trial", "official"})
    EXPECT_GT(state_.list_licenses(admin, LicenseQuery{1, 100, type})->total, 0u);
}

}  // namespace
}  // namespace permitd

namespace permitd {
namespace {

// Guessing a code: the wrong guesses of an address count over all its
// codes, and those of callers without a token over all addresses.
TEST_F(ServiceStateTest, CodeGuessesAreLimitedAcrossCodesAndAddresses) {
  auto guess = [&](const std::string& email, const std::string& code) {
    return state_.setup_first_admin(NewAccount{"root", "rootpass", email, code});
  };
  auto wrong_for = [](const std::string& code) { return code == "000000" ? "000001" : "000000"; };
  auto expect_exhausted = [](const Outcome<Done>& r, const std::string& message) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, Code::kResourceExhausted);
    EXPECT_EQ(r.error().message, message);
  };

  // One address, fresh codes: ten wrong guesses, then even the right code
  // is refused for the rest of the hour.
  for (int i = 0; i < kCodeGuessesPerAddress; ++i) {
    auto r = guess(kAdminEmail, wrong_for(code_for(kAdminEmail)));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, kBadCodeMessage) << i;
  }
  now_ += 10min;
  expect_exhausted(guess(kAdminEmail, code_for(kAdminEmail)),
                   "too many wrong verification codes, try again in 3000 s");

  // Rotating addresses: the budget of callers without a token ends it too
  // (ten were spent above).
  int wrong = kCodeGuessesPerAddress;
  for (int i = 0; wrong < kAnonymousCodeGuesses; ++i, ++wrong) {
    const std::string email = "a" + std::to_string(i) + "@example.com";
    ASSERT_EQ(guess(email, wrong_for(code_for(email))).error().message, kBadCodeMessage);
    if (i % 2 == 1) now_ += 1min;  // within the rate of codes asked for
  }
  const std::string fresh = "fresh@example.com";
  expect_exhausted(guess(fresh, code_for(fresh)),
                   "too many wrong verification codes, try again in 2700 s");
  EXPECT_TRUE(state_.need_guide());

  now_ += 1h;
  EXPECT_TRUE(guess(fresh, code_for(fresh)).ok()) << "the hour is over";
}

TEST_F(ServiceStateTest, AnonymousCodeFloodIsRateLimitedAndLeavesTokenHoldersTheirCodes) {
  const Authorization admin = admin_token();
  int granted = 0;
  Failure last{};
  for (int i = 0; i < 10000; ++i) {
    auto r = state_.send_code(std::nullopt, "f" + std::to_string(i) + "@example.com");
    if (r.ok())
      ++granted;
    else
      last = r.error();
  }
  EXPECT_LE(granted, kAnonymousCodesPerMinute);
  EXPECT_EQ(last.code, Code::kResourceExhausted);
  EXPECT_EQ(last.message, "too many verification codes requested, try again in 60 s");
  EXPECT_TRUE(state_.send_code(admin, "staff@example.com").ok());
  now_ += 1min;
  EXPECT_TRUE(state_.send_code(std::nullopt, "later@example.com").ok());
}

// Names that exist and names that do not are throttled alike, and a
// refused attempt checks no password.
TEST_F(ServiceStateTest, FailedLoginsAreThrottledPerNameWhetherItExistsOrNot) {
  admin_token();
  for (const std::string name : {"root", "nobody"}) {
    SCOPED_TRACE(name);
    for (int i = 0; i < kLoginFailuresPerMinute; ++i)
      ASSERT_EQ(state_.login(name, "guess").error().code, Code::kUnauthenticated);
    const uint64_t checks = state_.password_checks();
    auto refused = state_.login(name, "rootpass");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, Code::kResourceExhausted);
    EXPECT_EQ(refused.error().message, "too many failed logins, try again in 60 s");
    EXPECT_EQ(state_.password_checks(), checks);
  }
  now_ += 30s;
  EXPECT_EQ(state_.login("root", "rootpass").error().message,
            "too many failed logins, try again in 30 s");
  now_ += 30s;
  EXPECT_TRUE(state_.login("root", "rootpass").ok());
  // Logins that pass do not count.
  for (int i = 0; i < 2 * kLoginFailuresPerMinute; ++i)
    ASSERT_TRUE(state_.login("root", "rootpass").ok()) << i;
}

TEST_F(ServiceStateTest, AnEmptyUpdateFieldKeepsTheStoredValue) {
  const std::string admin = admin_token();
  const std::string email = "pat@example.com";
  ASSERT_TRUE(state_
                  .create_regular_user(admin, NewAccount{"pat", "pw", email, code_for(email), "Pat",
                                                         "555-0100", "+1"})
                  .ok());
  const std::string id = state_.list_regular_users(admin, UserQuery{1, 10, "pat"})->items[0].id;
  struct Case {
    UserUpdate update;
    const char *real_name, *phone, *country;
  } cases[] = {
      {{id, "Pat Smith", "", ""}, "Pat Smith", "555-0100", "+1"},
      {{id, "", "555-0199", ""}, "Pat Smith", "555-0199", "+1"},
      {{id, "", "", "+44"}, "Pat Smith", "555-0199", "+44"},
      {{id, "", "", ""}, "Pat Smith", "555-0199", "+44"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(state_.update_regular_user(admin, c.update).ok());
    auto u = state_.list_regular_users(admin, UserQuery{1, 10, "pat"})->items.at(0);
    EXPECT_EQ(u.real_name, c.real_name);
    EXPECT_EQ(u.phone_number, c.phone);
    EXPECT_EQ(u.country_code, c.country);
  }
}

}  // namespace
}  // namespace permitd
