#pragma once
// How a failed call reads: "rpc error: code = <name> desc = <message>".

#include <string>
#include <string_view>

namespace rpc {

// "OK", "Canceled", ... "Unauthenticated" for codes 0 to 16, "Code(<n>)"
// for any other number.
std::string code_name(int code);

// "rpc error: code = %s desc = %s"; an empty message leaves the trailing
// blank after "desc =".
std::string status_text(int code, std::string_view message);

}  // namespace rpc
