/*
 * Runs the control character scan over a table of texts, and the field checks at and just past a
 * size bound.
 */
#include "permitd/base/request_fields.h"

#include <gtest/gtest.h>

namespace permitd {
namespace {

TEST(RequestFields, ControlCharacters) {
  // The last text is given with its length, 4, since a view made from a plain literal would end
  // before the NUL.
  const std::pair<std::string_view, bool> cases[] = {
      {"plain name", false},
      {"caf\xc3\xa9 \xe2\x82\xac", false},  // other non-ASCII letters are fine
      {"\xc2\xa0", false},                  // U+00A0, just past the C1 range
      {"\xc2", false},                      // a lone lead byte is no control
      {"a\tb", true},
      {"a\nb", true},
      {"\x1b[31m", true},
      {"del\x7f", true},
      {"csi\xc2\x9b", true},  // U+009B
      {"\xc2\x80", true},     // U+0080
      {std::string_view("nul\0", 4), true},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(has_control_characters(text), want) << text;
}

TEST(RequestFields, FirstBrokenBoundIsNamedWithoutTheValue) {
  const std::string long_id(kMaxDeviceIdBytes + 1, 'd');
  // A value of exactly the largest size passes, and so does a tab in a field that is not plain
  // text.
  auto ok =
      check_fields({{"device id", std::string(kMaxDeviceIdBytes, 'd'), kMaxDeviceIdBytes, true},
                    {"password", "pass\tword", kMaxPasswordBytes, false}});
  EXPECT_TRUE(ok.ok());

  // The first field is in order, so the refusal has to name the second.
  auto too_long = check_fields(
      {{"user name", "ok", kMaxNameBytes, true}, {"device id", long_id, kMaxDeviceIdBytes, true}});
  ASSERT_FALSE(too_long.ok());
  EXPECT_EQ(too_long.error().code, Code::kInvalidArgument);
  EXPECT_EQ(too_long.error().message, "device id is longer than 256 bytes");

  // The text is short enough, so the ESC in fourth place decides.
  auto control = check_fields({{"real name", "Eve\x1b]0;x\x07", kMaxNameBytes, true}});
  ASSERT_FALSE(control.ok());
  EXPECT_EQ(control.error().message, "real name must not contain control characters");
}

}  // namespace
}  // namespace permitd
