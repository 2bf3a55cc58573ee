/*
 * Appends the message unchanged to a prefix that labels the code.
 */
#include "rpc/status_text.h"

#include "util/grpc_code_name.h"

namespace rpc {

std::string status_text(int code, std::string_view message) {
  std::string s = "rpc error: code = " + grpc_code_label(code) + " desc = ";
  s += message;
  return s;
}

}  // namespace rpc
