#include "rpc/header_block_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rpc/header_block_guard_test_cases.h"

namespace rpc {
namespace {

struct Outcome {
  std::string out;
  std::string error;  // empty when every byte was taken
  HeaderBlockGuard::Refusal refusal = HeaderBlockGuard::Refusal::kNone;
};

// Feeds `in` in pieces of `piece` bytes, as reads of any size may cut it.
Outcome run(const std::string& in, std::size_t piece,
            std::size_t max_block = test_cases::kGuardMaxBlock) {
  HeaderBlockGuard guard(max_block);
  Outcome o;
  for (std::size_t at = 0; at < in.size(); at += piece) {
    Status st = guard.feed(std::string_view(in).substr(at, piece), &o.out);
    if (!st.ok()) {
      o.error = st.message();
      o.refusal = guard.refusal();
      break;
    }
  }
  return o;
}

using Refusal = HeaderBlockGuard::Refusal;

TEST(HeaderBlockGuard, JoinsBlocksPassesTheRestAndRefusesBrokenOrLargeBlocks) {
  const std::string settings = test_cases::guard_settings_frame();
  for (const auto& c : test_cases::header_block_cases()) {
    const std::string in = test_cases::header_block_stream(c);
    // Every cut of the input gives the same result: reads end anywhere.
    for (std::size_t piece :
         {std::size_t{1}, std::size_t{4}, std::size_t{9}, std::size_t{10}, in.size()}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      const Outcome o = run(in, piece);
      EXPECT_EQ(o.error, c.error);
      EXPECT_EQ(o.refusal, *c.error == '\0' ? Refusal::kNone : c.refusal);
      // Nothing of a refused block reaches the library.
      if (o.error.empty()) {
        EXPECT_EQ(o.out, settings + c.out);
      } else {
        EXPECT_EQ(o.out.find("xxxx"), std::string::npos);
      }
    }
  }
}

TEST(HeaderBlockGuard, RefusesEverythingAfterAnError) {
  const std::string settings = test_cases::guard_settings_frame();
  HeaderBlockGuard guard(test_cases::kGuardMaxBlock);
  std::string out;
  ASSERT_TRUE(guard.feed(settings, &out).ok());
  ASSERT_FALSE(guard.feed(test_cases::h2_frame(h2::kContinuation, 0, 1, "c"), &out).ok());
  EXPECT_FALSE(guard.feed(settings, &out).ok());
  EXPECT_EQ(out, settings);
}

}  // namespace
}  // namespace rpc
