// The export file name is suggested by the service: whatever it sends, the
// name used must stay in the working directory, be no hidden file and hold
// no control character.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "commands/export_file.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzz_text(data, size);
  // The suggested path, then a NUL byte and the --key value.
  std::string_view path = input;
  std::string_view key = "k";
  if (size_t nul = input.find('\0'); nul != std::string_view::npos) {
    path = input.substr(0, nul);
    key = input.substr(nul + 1);
  }

  std::string name = export_file_name(path, key);
  FUZZ_CHECK(!name.empty() && name != "." && name != "..", "a name that is no file");
  std::string fallback = "license_" + std::string(key) + ".key";
  if (name != fallback) {
    FUZZ_CHECK(name.find('/') == std::string::npos, "a name with a directory part");
    FUZZ_CHECK(path.size() >= name.size() && path.substr(path.size() - name.size()) == name,
               "a name that is not the end of the suggested path");
    FUZZ_CHECK(name.front() != '.', "a hidden name");
    for (size_t i = 0; i < name.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(name[i]);
      FUZZ_CHECK(c >= 0x20 && c != 0x7f, "a name with a C0 control or DEL");
      FUZZ_CHECK(!(c == 0xc2 && i + 1 < name.size() &&
                   (static_cast<unsigned char>(name[i + 1]) & 0xe0) == 0x80),
                 "a name with a C1 control");
    }
  }
  return 0;
}
