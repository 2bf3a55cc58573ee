#pragma once
// The names of the gRPC status codes as gRPC spells them, shared by the
// client's error texts and the service's request log.

#include <string>
#include <string_view>

// "OK", "Canceled", ... "Unauthenticated" for codes 0 to 16; empty for any
// other number.
std::string_view grpc_code_name(int code);

// grpc_code_name(code), or "Code(<n>)" for a number without a name.
std::string grpc_code_label(int code);
