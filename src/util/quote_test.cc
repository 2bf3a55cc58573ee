/*
 * Checks quoting against a small table of inputs and results, including an empty value and a tab
 * that stays unescaped.
 */
#include "util/quote.h"

#include <gtest/gtest.h>

TEST(Quote, EscapesOnlyQuotesAndBackslashes) {
  const struct {
    std::string_view in;
    std::string want;
  } cases[] = {
      {"", R"("")"},
      {"a b", R"("a b")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(C:\dir)", R"("C:\\dir")"},
      {"tab\there", "\"tab\there\""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, quote(c.in)) << c.in;
}
