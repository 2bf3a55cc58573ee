/*
 * Describes the user list reply to a shared table reader and printer. The schema maps protobuf
 * field numbers to slots of a row, and the layout joins it with the heading and one row function
 * used for both measuring and printing. A reply must pass read_user_list before render_user_list
 * prints it, and its bytes must outlive the table, which refers to them.
 */
#include "commands/user_table.h"

#include <charconv>
#include <cstdint>

#include "commands/list_cells.h"
#include "proto/license/message.pb.h"

namespace {

// Where the shown fields of a user are kept in a row.
enum Slot : std::uint8_t { kId, kEmail, kUsername, kCreateTime, kRealName, kPhone };
// Indexes the row's numbers, not its texts, so it does not clash with kId.
constexpr std::uint8_t kRole = 0;

constexpr rpc::RowSchema user_schema() {
  using K = rpc::RowFieldKind;
  rpc::RowSchema s;
  s.fields[1] = {K::kText, kId};
  s.fields[2] = {K::kText, kEmail};
  s.fields[3] = {K::kText, kUsername};
  s.fields[4] = {K::kInt32, kRole};
  s.fields[5] = {K::kText, kCreateTime};
  s.fields[6] = {K::kText, kRealName};
  s.fields[7] = {K::kText, kPhone};
  return s;
}

constexpr rpc::RowSchema kSchema = user_schema();

std::string_view or_dash(std::string_view s) { return s.empty() ? "-" : s; }

// Built for both passes, so the measured widths match what is printed.
template <class Table>
void add_row(Table& t, const rpc::Row& r) {
  TimeText time;
  char role[16];
  // The longest 32-bit value, -2147483648, takes 11 characters, so 16 suffice.
  const char* role_end = std::to_chars(role, role + sizeof role, r.number[kRole]).ptr;
  t.add_value(r.text[kId]);
  t.add("\t");
  t.add_value(r.text[kUsername]);
  t.add("\t");
  t.add_value(r.text[kEmail]);
  t.add("\t");
  t.add(std::string_view(role, static_cast<std::size_t>(role_end - role)));
  t.add("\t");
  t.add_value(or_dash(r.text[kRealName]));
  t.add("\t");
  t.add_value(or_dash(r.text[kPhone]));
  t.add("\t");
  t.add_value(create_time_cell(r.text[kCreateTime], &time));
  t.add("\n");
}

const ListTableLayout kLayout{kSchema,
                              "ID\tUsername\tEmail\tRole\tRealName\tPhoneNumber\tCreateTime\n",
                              add_row<TableMeasure>, add_row<TablePrinter>};

}  // namespace

const rpc::RowSchema& user_row_schema() { return kSchema; }

std::string user_list_reply_type() {
  return license::User::RegularUser::ListFilterResponse::default_instance().GetTypeName();
}

bool read_user_list(std::string_view bytes, ListTable* table) {
  return measure_list_table(bytes, kLayout, table);
}

void render_user_list(const ListTable& table, Output& out, std::size_t piece) {
  print_list_table(table, kLayout, "Total: " + std::to_string(table.page.total) + "\n", out, piece);
}
