#include "app/token_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace {

std::string contents(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// What an authenticated client is given: the token as cached at each call,
// and on a refusal the pair forgotten on disk too, or the failure to
// rewrite it reported once on standard output.
TEST(TokenCache, CredentialsReadTheCacheAndForgetItOnRefusal) {
  TempDir dir("token-cache");
  ASSERT_FALSE(dir.path().empty());
  for (bool writable : {true, false}) {
    SCOPED_TRACE(writable ? "writable" : "unwritable");
    const std::string path = writable ? dir / "token" : dir / "missing/token";
    std::ofstream(dir / "token") << "untouched";
    File file;
    file.Token = {"access-1", "refresh-1"};
    StringOutput out;
    TokenCache cache(file, path, out);
    rpc::Credentials credentials = cache.credentials();

    EXPECT_EQ(credentials.access_token(), "access-1");
    file.Token.AccessToken = "access-2";  // a login in between
    EXPECT_EQ(credentials.access_token(), "access-2");

    credentials.refused();
    EXPECT_EQ(file.Token.AccessToken, "");
    EXPECT_EQ(file.Token.RefreshToken, "");
    EXPECT_EQ(credentials.access_token(), "");
    if (writable) {
      EXPECT_NE(contents(path), "untouched");
      EXPECT_EQ(out.data, "");
    } else {
      EXPECT_TRUE(out.data.starts_with("failed to write to conf file: ")) << out.data;
      EXPECT_EQ(std::count(out.data.begin(), out.data.end(), '\n'), 1) << out.data;
      EXPECT_TRUE(out.data.ends_with("\n"));
    }
  }
}

}  // namespace
