/*
 * Checks that lookup follows the latest record for a descriptor, and that unknown, malformed or
 * non-IP peers all come back as "-".
 */
#include "permitd/transport/peer_directory.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace permitd {
namespace {

TEST(PeerDirectory, FindsTheAddressByTheDescriptorInGrpcsPeerText) {
  PeerDirectory peers;
  peers.add(12, "127.0.0.1:41234");
  peers.add(7, "[::1]:5000");
  peers.add(12, "127.0.0.1:50000");  // descriptor reused by a later connection
  struct Case {
    std::string_view peer;
    std::string want;
  };
  // "fd:8" parses but was not recorded; the four cases after it fail on the prefix or the number.
  for (const Case& c :
       {Case{"fd:12", "127.0.0.1:50000"}, Case{"fd:7", "[::1]:5000"}, Case{"fd:8", "-"},
        Case{"fd:", "-"}, Case{"fd:12x", "-"}, Case{"ipv4:127.0.0.1:1", "-"}, Case{"", "-"}}) {
    EXPECT_EQ(peers.find(c.peer), c.want) << c.peer;
  }
}

TEST(PeerDirectory, AnUnconnectedSocketHasNoPeer) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  EXPECT_EQ(socket_peer_address(sv[0]), "-");  // neither IPv4 nor IPv6
  ::close(sv[0]);
  ::close(sv[1]);
  // Here getpeername itself fails, while the pair above passes it and matches neither address
  // family.
  EXPECT_EQ(socket_peer_address(-1), "-");
}

}  // namespace
}  // namespace permitd
