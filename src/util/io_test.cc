#include "util/io.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "util/io_test_cases.h"

namespace {

// Text written in pieces through the escaping stream, and what arrives.
TEST(EscapingOutput, ShowsControlCharactersOfOutsideText) {
  for (const test_cases::EscapingWritesCase& c : test_cases::escaping_writes_cases()) {
    StringOutput sink;
    EscapingOutput out(sink);
    std::string pieces;
    for (const std::string& w : c.writes) {
      out.write(w);
      pieces += "[" + w + "]";
    }
    out.flush();
    EXPECT_EQ(sink.data, c.shown) << pieces;
  }
}

// A byte given back to an input is the next one read, and only once.
TEST(Input, UnreadByteComesFirst) {
  StringInput in("ab");
  std::string err;
  EXPECT_EQ(in.read_byte(&err), 'a');
  in.unread_byte('a');
  EXPECT_EQ(in.consumed(), 0u);
  EXPECT_EQ(in.read_byte(&err), 'a');
  EXPECT_EQ(in.consumed(), 1u);
  EXPECT_EQ(in.read_byte(&err), 'b');
  EXPECT_EQ(in.read_byte(&err), -1);
  EXPECT_EQ(err, "EOF");
}

}  // namespace
