#include "commands/list_table.h"

#include <algorithm>

bool measure_list_table(std::string_view bytes, const ListTableLayout& layout, ListTable* table) {
  table->bytes = bytes;
  table->measure = TableMeasure();
  table->measure.add(layout.header);
  return rpc::read_list_reply(bytes, layout.schema, &table->page, [&](const rpc::Row& row) {
    layout.measure_row(table->measure, row);
  });
}

void print_list_table(const ListTable& table, const ListTableLayout& layout, std::string_view head,
                      Output& out, std::size_t piece) {
  std::string buffer;
  // Rows are small next to a piece, so a buffer of two pieces is written
  // out before it has to grow.
  buffer.reserve(std::min(head.size() + table.measure.rendered_size(), 2 * piece));
  buffer.append(head);
  TablePrinter printer(table.measure, buffer);
  printer.add(layout.header);
  rpc::ListPage page;
  rpc::read_list_reply(
      table.bytes, layout.schema, &page,
      [&](const rpc::Row& row) {
        layout.print_row(printer, row);
        // Written after a whole row: every write is whole lines.
        if (buffer.size() >= piece) {
          out.write(buffer);
          buffer.clear();
        }
      },
      rpc::TextCheck::kCheckedBefore);
  if (!buffer.empty()) out.write(buffer);
}
