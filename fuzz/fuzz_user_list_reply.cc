// A regular-user list reply comes from the service: reading it must accept
// and refuse exactly what protobuf's parser does, and printing an accepted
// page with the command's own renderer must never crash and must give every
// user its own row.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <google/protobuf/arena.h>

#include "commands/list_cells.h"
#include "commands/user_table.h"
#include "fuzz_check.h"
#include "proto/license/message.pb.h"
#include "reply_decode.h"
#include "rpc/quiet_logs.h"
#include "util/io.h"

namespace {

size_t newlines(std::string_view s) {
  return static_cast<size_t>(std::count(s.begin(), s.end(), '\n'));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rpc::silence_library_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz_text(data, size);
  google::protobuf::Arena arena;
  auto* resp = decode_reply<license::User::RegularUser::ListFilterResponse>(bytes, &arena);
  ListTable table;
  const bool read = read_user_list(bytes, &table);
  FUZZ_CHECK(read == (resp != nullptr), "read where it lies and decoded differently");
  if (!read) return 0;
  FUZZ_CHECK(table.page.total == resp->total(), "total differs from the decoded one");

  // Small pieces, so that rows are cut across writes.
  StringOutput out;
  render_user_list(table, out, 1 + size % 97);
  size_t lines = 2;  // the total line and the header row
  for (const auto& u : resp->data()) {
    lines += 1 + newlines(u.id()) + newlines(u.username()) + newlines(u.email()) +
             newlines(u.real_name()) + newlines(u.phone_number()) +
             newlines(format_create_time(u.create_time()));
  }
  FUZZ_CHECK(newlines(out.data) == lines, "rows lost or added");
  FUZZ_CHECK(out.data.rfind("Total: ", 0) == 0, "no total line");
  return 0;
}
