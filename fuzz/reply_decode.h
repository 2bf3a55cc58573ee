#pragma once
// Decoding a reply as the call layer does: from the pieces it arrived in,
// into a message on an arena as the list commands allocate it. The same
// bytes decoded in one piece must give the same message.

#include <google/protobuf/arena.h>

#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "rpc/chunk_stream.h"

// The decoded message, or nullptr when the bytes are no such message.
template <class Message>
Message* decode_reply(std::string_view bytes, google::protobuf::Arena* arena) {
  // Uneven pieces with an empty one among them, as a transport may hand
  // them over.
  size_t a = bytes.size() / 3, b = bytes.size() - bytes.size() / 4;
  std::vector<std::string_view> chunks = {bytes.substr(0, a), bytes.substr(a, 0),
                                          bytes.substr(a, b - a), bytes.substr(b)};
  rpc::ChunkInputStream in(chunks);
  auto* pieces = google::protobuf::Arena::CreateMessage<Message>(arena);
  bool ok = pieces->ParseFromZeroCopyStream(&in);

  auto* whole = google::protobuf::Arena::CreateMessage<Message>(arena);
  bool whole_ok = whole->ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
  FUZZ_CHECK(ok == whole_ok, "pieces and whole decode differently");
  if (!ok) return nullptr;
  FUZZ_CHECK(in.ByteCount() == static_cast<int64_t>(bytes.size()), "not every byte was read");
  FUZZ_CHECK(pieces->SerializeAsString() == whole->SerializeAsString(),
             "pieces and whole give different messages");
  return pieces;
}
