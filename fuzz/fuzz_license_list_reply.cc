// A license list reply comes from the service: decoding it and printing
// its page must never crash, and every license must get its own row.

#include <google/protobuf/arena.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "proto/license/message.pb.h"
#include "reply_decode.h"
#include "rpc/quiet_logs.h"
#include "util/display_time.h"
#include "util/table_writer.h"

namespace {

size_t newlines(std::string_view s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '\n')); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rpc::silence_library_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  google::protobuf::Arena arena;
  auto* resp = decode_reply<license::License::ListFilterResponse>(fuzz_text(data, size), &arena);
  if (resp == nullptr) return 0;

  // The page as `license list` prints it.
  std::string out = "Total: " + std::to_string(resp->total()) + " (page " +
                    std::to_string(resp->page()) + ", size " + std::to_string(resp->page_size()) +
                    ")\n";
  TableWriter table;
  table.add("LicenseKey\tApp\tType\tStatus\tCreator\tExpiration\n");
  size_t lines = 2;  // the total line and the header row
  for (const auto& l : resp->licenses()) {
    std::string expiration = formatExpiration(l.expiration_time());
    FUZZ_CHECK(!expiration.empty(), "an empty expiration cell");
    std::string row = l.license_key() + '\t' + l.application() + '\t' + l.license_type() + '\t' +
                      l.status() + '\t' + l.creator_user() + '\t' + expiration + '\n';
    lines += newlines(row);
    table.add(row);
  }
  table.render_into(out);
  FUZZ_CHECK(newlines(out) == lines, "rows lost or added");
  FUZZ_CHECK(out.rfind("Total: ", 0) == 0, "no total line");
  return 0;
}
