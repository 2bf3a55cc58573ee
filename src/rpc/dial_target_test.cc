#include "rpc/dial_target.h"

#include <gtest/gtest.h>

namespace rpc {
namespace {

TEST(DialTarget, AcceptsWhatGrpcCanResolve) {
  for (const char* target : {"127.0.0.1:20088", "localhost", ":20088", "dns:///svc.example:443",
                             "unix:/run/x.sock", "[::1]:20088", "host%20name:1", "a%7E:1", "",
                             "h\xc3\xa9:1"}) {
    EXPECT_TRUE(check_dial_target(target).ok()) << target;
  }
}

TEST(DialTarget, RefusesWhatCannotBeParsed) {
  struct Case {
    std::string target;
    std::string error;
  };
  const Case cases[] = {
      {"a%zz:1", R"(parse "a%zz:1": invalid URL escape "%zz")"},
      {"host:1%", R"(parse "host:1%": invalid URL escape "%")"},
      {"host%4", R"(parse "host%4": invalid URL escape "%4")"},
      {"a%4g%zz", R"(parse "a%4g%zz": invalid URL escape "%4g")"},
      {std::string("a\x01") + "b:1", R"(parse "a\x01b:1": invalid control character in URL)"},
      {"a\nb", R"(parse "a\nb": invalid control character in URL)"},
      {"a\x7f", R"(parse "a\x7f": invalid control character in URL)"},
      // Control characters are reported ahead of a bad escape.
      {"%zz\t", R"(parse "%zz\t": invalid control character in URL)"},
      {"q\"%", R"(parse "q\"%": invalid URL escape "%")"},
  };
  for (const Case& c : cases) {
    Status st = check_dial_target(c.target);
    ASSERT_FALSE(st.ok()) << c.target;
    EXPECT_EQ(st.message(), c.error);
  }
}

}  // namespace
}  // namespace rpc

namespace rpc {
namespace {

TEST(DialAddress, DefaultsForAddressesWithoutAPort) {
  const std::pair<std::string, std::string> cases[] = {
      {"127.0.0.1:20088", "127.0.0.1:20088"},
      {"127.0.0.1", "127.0.0.1:443"},
      {"[::1]", "[::1]:443"},
      {"[::1]:20088", "[::1]:20088"},
      {":20088", "localhost:20088"},
      {"license.example.com", "license.example.com"},  // gRPC's own default: 443
      {"dns:///127.0.0.1:1", "dns:///127.0.0.1:1"},
      {"unix:/run/x.sock", "unix:/run/x.sock"},
      {"1.2.3", "1.2.3"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(dial_address(in), want) << in;
}

}  // namespace
}  // namespace rpc
