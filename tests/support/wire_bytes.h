#pragma once
// Protobuf wire bytes written by hand, for replies that no message object
// would encode: fields out of order or repeated, unknown fields, wrong wire
// types, broken lengths.

#include <cstdint>
#include <string>
#include <string_view>

namespace wire {

inline std::string varint(std::uint64_t v) {
  std::string out;
  do {
    std::uint8_t b = v & 0x7F;
    v >>= 7;
    if (v != 0) b |= 0x80;
    out.push_back(static_cast<char>(b));
  } while (v != 0);
  return out;
}

enum Type : std::uint32_t {
  kVarint = 0,
  kFixed64 = 1,
  kLen = 2,
  kStartGroup = 3,
  kEndGroup = 4,
  kFixed32 = 5
};

inline std::string tag(std::uint32_t field, std::uint32_t type) {
  return varint(std::uint64_t{field} << 3 | type);
}

inline std::string len(std::uint32_t field, std::string_view bytes) {
  return tag(field, kLen) + varint(bytes.size()) + std::string(bytes);
}

inline std::string num(std::uint32_t field, std::uint64_t v) {
  return tag(field, kVarint) + varint(v);
}

inline std::string group(std::uint32_t field, std::string_view body) {
  return tag(field, kStartGroup) + std::string(body) + tag(field, kEndGroup);
}

}  // namespace wire
