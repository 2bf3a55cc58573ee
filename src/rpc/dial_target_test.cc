#include "rpc/dial_target.h"

#include <gtest/gtest.h>

namespace rpc {
namespace {

TEST(DialTarget, AcceptsWhatGrpcCanResolve) {
  for (const char* target :
       {"127.0.0.1:20088", "localhost", ":20088", "dns:///svc.example:443", "unix:/run/x.sock",
        "[::1]:20088", "host%20name:1", "a%7E:1", "", "h\xc3\xa9:1"}) {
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

namespace rpc {
namespace {

TEST(LoopbackTarget, OnlyAddressesOnThisHost) {
  const std::pair<std::string, bool> cases[] = {
      {"127.0.0.1:20088", true},
      {"127.1.2.3:1", true},
      {"127.0.0.1", true},
      {"localhost:20088", true},
      {"LocalHost:20088", true},
      {"localhost", true},
      {"localhost.:1", true},
      {"[::1]:20088", true},
      {"[::1]", true},
      {"::1", true},
      {"[::ffff:127.0.0.1]:1", true},
      {"dns:///127.0.0.1:20088", true},
      {"dns:///localhost:1", true},
      {"dns:localhost:1", true},
      {"dns://8.8.8.8/localhost:1", true},
      {"ipv4:127.0.0.1:1,127.0.0.2:2", true},
      {"ipv6:[::1]:1", true},
      {"%6cocalhost:1", true},
      // Everything else keeps the usual proxy handling.
      {"128.0.0.1:1", false},
      {"126.255.255.255:1", false},
      {"10.0.0.1:20088", false},
      {"license.example.com:443", false},
      {"localhost.example.com:1", false},
      {"mylocalhost:1", false},
      {"127.0.0.1.example.com:1", false},
      {"127.1:1", false},  // not the four-part form the proxy rules read
      {"[::2]:1", false},
      {"[::ffff:10.0.0.1]:1", false},
      {"ipv4:127.0.0.1:1,10.0.0.1:2", false},
      {"dns://127.0.0.1/license.example.com:1", false},
      {"dns://127.0.0.1", false},
      {"unix:/run/x.sock", false},
      {"", false},
      {":1", false},
      {"[::1", false},
  };
  for (const auto& [target, loopback] : cases) {
    EXPECT_EQ(is_loopback_target(target), loopback) << target;
  }
}

}  // namespace
}  // namespace rpc
