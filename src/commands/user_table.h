#pragma once
// The page `user list regular` prints: the "Total:" line and the user
// table, read from the reply where it lies.

#include <string>
#include <string_view>

#include "commands/list_table.h"
#include "util/io.h"

// The message type of the reply, as a reply that does not decode names it.
std::string user_list_reply_type();

// The fields of a row, as the reader of the reply takes them.
const rpc::RowSchema& user_row_schema();

// Checks `bytes` as the reply and measures its table; false when they do
// not decode. `*table` refers to `bytes`.
bool read_user_list(std::string_view bytes, ListTable* table);

// Writes the page of a reply that read_user_list accepted.
// `piece` is the size of the writes (see print_list_table).
void render_user_list(const ListTable& table, Output& out, std::size_t piece = kPagePiece);
