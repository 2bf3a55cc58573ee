#pragma once
// How a failed call reads: "rpc error: code = <name> desc = <message>".

#include <string>
#include <string_view>

namespace rpc {

// "rpc error: code = %s desc = %s", the code by its gRPC name ("NotFound"),
// or "Code(<n>)" for a number gRPC does not name; an empty message leaves
// the trailing blank after "desc =".
std::string status_text(int code, std::string_view message);

}  // namespace rpc
