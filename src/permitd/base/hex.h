#pragma once

#include <string>
#include <string_view>

namespace permitd {

// Lower-case hex digits of `bytes`.
std::string to_hex(std::string_view bytes);

}  // namespace permitd
