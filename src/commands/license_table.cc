/*
 * Reads a license list reply from its wire bytes by a row schema, then prints a total line and an
 * aligned table. One row-writing template serves both the pass that measures and the pass that
 * prints. Reading must succeed before rendering, which takes its numbers and rows from the table
 * that reading filled.
 */
#include "commands/license_table.h"

#include <cstdint>

#include "commands/list_cells.h"
#include "proto/license/message.pb.h"

namespace {

// Where the shown fields of a license are kept in a row.
enum Slot : std::uint8_t { kKey, kApp, kType, kStatus, kCreator, kExpiration };

// The indexes are the message's field numbers and must follow its definition. A kText field is
// kept in the slot given; a kCheckedText field is not shown, yet a reply is refused when it is not
// UTF-8, as protobuf's parser does. The slot 0 beside the unshown kinds does not mean kKey.
constexpr rpc::RowSchema license_schema() {
  using K = rpc::RowFieldKind;
  rpc::RowSchema s;
  s.fields[1] = {K::kText, kKey};
  s.fields[2] = {K::kText, kApp};
  s.fields[3] = {K::kText, kType};
  s.fields[4] = {K::kCheckedText, 0};  // create time
  s.fields[5] = {K::kCheckedText, 0};  // period unit
  // 6, the period length, is an int32 not shown: read as an unknown varint.
  s.fields[7] = {K::kText, kExpiration};
  s.fields[8] = {K::kText, kCreator};
  s.fields[9] = {K::kCheckedText, 0};   // creator email
  s.fields[10] = {K::kCheckedText, 0};  // device id
  s.fields[11] = {K::kText, kStatus};
  s.fields[12] = {K::kMessage, 0};  // the application's own fields
  s.fields[13] = {K::kMessage, 0};
  return s;
}

constexpr rpc::RowSchema kSchema = license_schema();

// Instantiated for both passes, so the measured cells and the printed ones cannot differ. The
// cells must come in the order of the heading in kLayout.
template <class Table>
void add_row(Table& t, const rpc::Row& r) {
  TimeText time;
  t.add_value(r.text[kKey]);
  t.add("\t");
  t.add_value(r.text[kApp]);
  t.add("\t");
  t.add_value(r.text[kType]);
  t.add("\t");
  t.add_value(r.text[kStatus]);
  t.add("\t");
  t.add_value(r.text[kCreator]);
  t.add("\t");
  t.add_value(expiration_cell(r.text[kExpiration], &time));
  t.add("\n");
}

const ListTableLayout kLayout{kSchema, "LicenseKey\tApp\tType\tStatus\tCreator\tExpiration\n",
                              add_row<TableMeasure>, add_row<TablePrinter>};

// Writes the digits backward from the end of the buffer: 305 gives 5, 0, 3, and p then points at
// "305". The loop runs at least once, so 0 gives "0". The largest value has 20 digits and fits in
// the 24 bytes.
void append_u64(std::string& s, std::uint64_t v) {
  char buf[24];
  char* p = buf + sizeof buf;
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  s.append(p, static_cast<size_t>(buf + sizeof buf - p));
}

}  // namespace

const rpc::RowSchema& license_row_schema() { return kSchema; }

std::string license_list_reply_type() {
  return license::License::ListFilterResponse::default_instance().GetTypeName();
}

bool read_license_list(std::string_view bytes, ListTable* table) {
  return measure_list_table(bytes, kLayout, table);
}

void render_license_list(const ListTable& table, Output& out, std::size_t piece) {
  std::string head = "Total: ";
  append_u64(head, table.page.total);
  head += " (page ";
  append_u64(head, table.page.page);
  head += ", size ";
  append_u64(head, table.page.page_size);
  head += ")\n";
  print_list_table(table, kLayout, head, out, piece);
}
