#include "rpc/list_reply.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/stubs/common.h>
#include <google/protobuf/wire_format_lite.h>

#include <climits>

namespace rpc {
namespace {

using google::protobuf::io::CodedInputStream;
using WireFormatLite = google::protobuf::internal::WireFormatLite;

// protobuf's parser takes tags and lengths of at most five bytes, where
// CodedInputStream alone would read up to ten.
constexpr int kMaxTagOrLengthBytes = 5;

class ReplyReader {
 public:
  ReplyReader(std::string_view bytes, TextCheck check)
      : check_(check == TextCheck::kCheck),
        base_(bytes.data()),
        in_(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size())),
        end_(static_cast<int>(bytes.size())) {}

  // Whether the current message has been read to its end. The stream's own
  // limits hold the reads to the message; the reader keeps the end too, as
  // asking the stream for it is a call per field.
  bool at_end() const { return in_.CurrentPosition() >= end_; }

  // The next tag of the current message (not at its end).
  bool tag(std::uint32_t* out) {
    const int start = in_.CurrentPosition();
    const std::uint32_t t = in_.ReadTagNoLastTag();
    if (t == 0 || in_.CurrentPosition() - start > kMaxTagOrLengthBytes) return false;
    if (WireFormatLite::GetTagFieldNumber(t) == 0) return false;
    *out = t;
    return true;
  }

  bool varint(std::uint64_t* out) { return in_.ReadVarint64(out); }

  // A length-delimited field's bytes, left in place.
  bool bytes(std::string_view* out) {
    int n;
    if (!length(&n)) return false;
    *out = std::string_view(base_ + in_.CurrentPosition(), static_cast<std::size_t>(n));
    return in_.Skip(n);
  }

  bool text(std::string_view* out) {
    return bytes(out) && (!check_ || google::protobuf::internal::IsStructurallyValidUTF8(
                                         out->data(), static_cast<int>(out->size())));
  }

  // Enters a nested message; every successful enter is followed by a leave.
  struct Outer {
    CodedInputStream::Limit limit;
    int end;
  };
  bool enter(Outer* outer) {
    int n;
    if (!length(&n) || !in_.IncrementRecursionDepth()) return false;
    *outer = {in_.PushLimit(n), end_};
    end_ = in_.CurrentPosition() + n;
    return true;
  }
  void leave(const Outer& outer) {
    in_.PopLimit(outer.limit);
    in_.DecrementRecursionDepth();
    end_ = outer.end;
  }

  // Skips a field whose tag has been read, as protobuf keeps an unknown one.
  bool skip(std::uint32_t tag) {
    switch (WireFormatLite::GetTagWireType(tag)) {
      case WireFormatLite::WIRETYPE_VARINT: {
        std::uint64_t v;
        return in_.ReadVarint64(&v);
      }
      case WireFormatLite::WIRETYPE_FIXED64: return in_.Skip(8);
      case WireFormatLite::WIRETYPE_LENGTH_DELIMITED: {
        std::string_view ignored;
        return bytes(&ignored);
      }
      case WireFormatLite::WIRETYPE_START_GROUP: return skip_group(tag);
      case WireFormatLite::WIRETYPE_FIXED32: return in_.Skip(4);
      default:  // an end of group outside its group, or no wire type at all
        return false;
    }
  }

  // Checks the rest of the current message, declared fields and all: the
  // nested messages read this way have only scalar fields, which are read
  // exactly as unknown fields of their wire type are skipped.
  bool skip_message_body() {
    while (!at_end()) {
      std::uint32_t t;
      if (!tag(&t) || !skip(t)) return false;
    }
    return true;
  }

 private:
  bool length(int* out) {
    const int start = in_.CurrentPosition();
    std::uint64_t n;
    if (!in_.ReadVarint64(&n) || in_.CurrentPosition() - start > kMaxTagOrLengthBytes) {
      return false;
    }
    if (n > static_cast<std::uint64_t>(end_ - in_.CurrentPosition())) return false;
    *out = static_cast<int>(n);
    return true;
  }

  bool skip_group(std::uint32_t start_tag) {
    if (!in_.IncrementRecursionDepth()) return false;
    const std::uint32_t end_tag = start_tag + 1;  // same field, end-group wire type
    for (;;) {
      std::uint32_t t;
      if (at_end() || !tag(&t)) return false;
      if (t == end_tag) break;
      if (!skip(t)) return false;
    }
    in_.DecrementRecursionDepth();
    return true;
  }

  bool check_;
  const char* base_;
  CodedInputStream in_;
  int end_;  // where the current message ends
};

bool read_row(ReplyReader& r, const RowSchema& schema, Row* row) {
  while (!r.at_end()) {
    std::uint32_t t;
    if (!r.tag(&t)) return false;
    const std::uint32_t number = WireFormatLite::GetTagFieldNumber(t);
    const WireFormatLite::WireType type = WireFormatLite::GetTagWireType(t);
    const RowField field = number < schema.fields.size() ? schema.fields[number] : RowField{};
    bool ok;
    if (field.kind == RowFieldKind::kInt32 && type == WireFormatLite::WIRETYPE_VARINT) {
      std::uint64_t v = 0;
      ok = r.varint(&v);
      row->number[field.slot] = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    } else if (field.kind == RowFieldKind::kText &&
               type == WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
      ok = r.text(&row->text[field.slot]);
    } else if (field.kind == RowFieldKind::kCheckedText &&
               type == WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
      std::string_view ignored;
      ok = r.text(&ignored);
    } else if (field.kind == RowFieldKind::kMessage &&
               type == WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
      ReplyReader::Outer outer;
      if (!r.enter(&outer) || !r.skip_message_body()) return false;
      r.leave(outer);
      ok = true;
    } else {
      ok = r.skip(t);
    }
    if (!ok) return false;
  }
  return true;
}

}  // namespace

bool read_list_reply(std::string_view bytes, const RowSchema& schema, ListPage* page,
                     const std::function<void(const Row&)>& on_row, TextCheck check) {
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return false;
  ReplyReader r(bytes, check);
  *page = {};
  while (!r.at_end()) {
    std::uint32_t t;
    if (!r.tag(&t)) return false;
    const std::uint32_t number = WireFormatLite::GetTagFieldNumber(t);
    const bool is_varint = WireFormatLite::GetTagWireType(t) == WireFormatLite::WIRETYPE_VARINT;
    bool ok;
    if (is_varint && number == kListTotalField) {
      ok = r.varint(&page->total);
    } else if (is_varint && number == kListPageField) {
      ok = r.varint(&page->page);
    } else if (is_varint && number == kListPageSizeField) {
      ok = r.varint(&page->page_size);
    } else if (number == kListRowsField &&
               WireFormatLite::GetTagWireType(t) == WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
      ReplyReader::Outer outer;
      Row row;
      if (!r.enter(&outer) || !read_row(r, schema, &row)) return false;
      r.leave(outer);
      on_row(row);
      ok = true;
    } else {
      ok = r.skip(t);
    }
    if (!ok) return false;
  }
  return true;
}

}  // namespace rpc
