#pragma once
// Reads a list reply where it lies: the page numbers, and for every row the
// fields the table shows, as views into the reply's bytes. No message
// objects are built, so a page of tens of thousands of rows costs no more
// memory than its bytes.
//
// A list reply has three uint64 fields (total, page, page size) and its rows
// as a repeated message, at the numbers below. The reader accepts and refuses
// exactly the bytes that protobuf's own parser accepts and refuses for such
// a message type: unknown fields and known fields of another wire type are
// skipped, the last occurrence of a field wins, every string field is
// checked to be UTF-8, nested messages and groups count against the same
// depth limit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace rpc {

inline constexpr std::uint32_t kListTotalField = 1;
inline constexpr std::uint32_t kListPageField = 2;
inline constexpr std::uint32_t kListPageSizeField = 3;
inline constexpr std::uint32_t kListRowsField = 4;

// How the reader treats a field of a row message.
enum class RowFieldKind : std::uint8_t {
  kUnknown,      // skipped like any field the type does not declare
  kText,         // a string kept in `Row::text[slot]`
  kCheckedText,  // a string not kept, only checked to be UTF-8
  kInt32,        // an int32 kept in `Row::number[slot]`
  kMessage,      // a nested message not kept, only checked (its fields all scalar)
};

struct RowField {
  RowFieldKind kind = RowFieldKind::kUnknown;
  std::uint8_t slot = 0;
};

// The declared fields of a row message, indexed by field number (1-15);
// higher numbers are unknown.
struct RowSchema {
  std::array<RowField, 16> fields{};
};

inline constexpr std::size_t kRowTextSlots = 8;
inline constexpr std::size_t kRowNumberSlots = 2;

// One row as read: a field that did not occur is empty or zero, as it would
// be in a decoded message.
struct Row {
  std::array<std::string_view, kRowTextSlots> text{};
  std::array<std::int32_t, kRowNumberSlots> number{};
};

struct ListPage {
  std::uint64_t total = 0;
  std::uint64_t page = 0;
  std::uint64_t page_size = 0;
};

// Whether the reader checks strings to be UTF-8: a reply read a second time
// was checked the first.
enum class TextCheck : bool { kCheck, kCheckedBefore };

// Reads `bytes` as a list reply whose rows have the fields of `schema`,
// calling `on_row` for each row in order; the views it gets point into
// `bytes`. Returns false when the bytes do not decode; `on_row` may then
// have been called for the rows before the fault, and `*page` is partial.
bool read_list_reply(std::string_view bytes, const RowSchema& schema, ListPage* page,
                     const std::function<void(const Row&)>& on_row,
                     TextCheck check = TextCheck::kCheck);

}  // namespace rpc
