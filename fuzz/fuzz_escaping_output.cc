// Text from outside reaches the terminal through the escaping stream, in
// whatever pieces the program writes it: the result must be the escaped
// text as a whole, and hold no control character but tab and newline.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "util/control_escape.h"
#include "util/io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzz_text(data, size);
  // The first byte says where the text is cut into writes: every
  // (first % 7 + 1) bytes.
  if (input.empty()) return 0;
  const size_t piece = static_cast<unsigned char>(input[0]) % 7 + 1;
  const std::string_view text = input.substr(1);

  StringOutput sink;
  EscapingOutput out(sink);
  for (size_t at = 0; at < text.size(); at += piece) out.write(text.substr(at, piece));
  out.flush();

  FUZZ_CHECK(sink.data == escaped(text), "pieces escaped otherwise than the whole");
  FUZZ_CHECK(!has_controls(sink.data), "a control character got through");
  FUZZ_CHECK(escaped(sink.data) == sink.data, "escaping is not idempotent");
  return 0;
}
