/*
 * Checks request fields in the order given and stops at the first that breaks its bound; size
 * comes before content, so an overlong field is not scanned.
 */
#include "permitd/base/request_fields.h"

#include <string>

namespace permitd {

bool has_control_characters(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // Bytes 80 to 9F count only after C2, because other letters use them too: U+00C0 is C3 80.
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

Outcome<Done> check_fields(std::initializer_list<Field> fields) {
  for (const Field& f : fields) {
    if (f.value.size() > f.max_bytes)
      return fail(Code::kInvalidArgument, std::string(f.label) + " is longer than " +
                                              std::to_string(f.max_bytes) + " bytes");
    if (f.plain_text && has_control_characters(f.value))
      return fail(Code::kInvalidArgument,
                  std::string(f.label) + " must not contain control characters");
  }
  return Done{};
}

}  // namespace permitd
