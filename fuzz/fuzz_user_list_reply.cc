// A regular-user list reply comes from the service: decoding it and
// printing its page must never crash, and every user must get its own row.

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

std::string or_dash(const std::string& s) { return s.empty() ? "-" : s; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rpc::silence_library_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  google::protobuf::Arena arena;
  auto* resp =
      decode_reply<license::User::RegularUser::ListFilterResponse>(fuzz_text(data, size), &arena);
  if (resp == nullptr) return 0;

  // The page as `user list regular` prints it.
  std::string out = "Total: " + std::to_string(resp->total()) + "\n";
  TableWriter table;
  table.add("ID\tUsername\tEmail\tRole\tRealName\tPhoneNumber\tCreateTime\n");
  size_t lines = 2;  // the total line and the header row
  for (const auto& u : resp->data()) {
    std::string created = format_create_time(u.create_time());
    FUZZ_CHECK(!created.empty(), "an empty creation time cell");
    std::string row = u.id() + '\t' + u.username() + '\t' + u.email() + '\t' +
                      std::to_string(u.user_role()) + '\t' + or_dash(u.real_name()) + '\t' +
                      or_dash(u.phone_number()) + '\t' + created + '\n';
    lines += newlines(row);
    table.add(row);
  }
  table.render_into(out);
  FUZZ_CHECK(newlines(out) == lines, "rows lost or added");
  return 0;
}
