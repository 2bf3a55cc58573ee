#pragma once
// What the list commands share: a page read where it lies in two passes.
// The first pass reads the whole reply, refusing it if it does not decode,
// and measures the table; only then does the second pass read it again and
// write the page in large pieces. Nothing is kept per row.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "rpc/list_reply.h"
#include "util/io.h"
#include "util/table_writer.h"

// How one list command shows its rows.
struct ListTableLayout {
  const rpc::RowSchema& schema;
  std::string_view header;  // the header row, with its tabs and newline
  // Adds a row's cells, each ended by a tab, the last by a newline. Called
  // with the same row in both passes, it must add the same text.
  void (*measure_row)(TableMeasure&, const rpc::Row&);
  void (*print_row)(TablePrinter&, const rpc::Row&);
};

// Whether a page of `rows` rows may have a reply large enough to be worth
// receiving on huge pages: a few hundred kilobytes, which would otherwise
// cost a page fault every 4 KiB.
inline bool large_page(std::uint64_t rows) { return rows >= 2048; }

// A reply that decoded, with its table measured.
struct ListTable {
  std::string_view bytes;  // the reply
  rpc::ListPage page;
  TableMeasure measure;
};

// The first pass; false when `bytes` do not decode.
bool measure_list_table(std::string_view bytes, const ListTableLayout& layout, ListTable* table);

// The second pass: writes `head` (the line above the table) and the table to
// `out`, in pieces of about `piece` bytes.
inline constexpr std::size_t kPagePiece = std::size_t{1} << 16;
void print_list_table(const ListTable& table, const ListTableLayout& layout, std::string_view head,
                      Output& out, std::size_t piece = kPagePiece);
