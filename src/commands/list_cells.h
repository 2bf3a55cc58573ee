#pragma once
// What the list tables show for the times of a row: the rule for empty and
// unreadable times and for licenses that never expire, over the display
// time of util/display_time.

#include <string>
#include <string_view>

#include "util/display_time.h"

// A license's expiration text for the list: "-" when empty, the text itself
// when it is no RFC 3339 time, "Unlimited" when its year as written is 1 or
// less, else its display time.
std::string formatExpiration(std::string_view text);
// The same as a view of `text`, of a literal or of `*buf`.
std::string_view expiration_cell(std::string_view text, TimeText* buf);

// A user's creation time for the list: "-" when empty, its display time when
// it parses, else the text itself.
std::string format_create_time(std::string_view text);
// The same as a view of `text`, of a literal or of `*buf`.
std::string_view create_time_cell(std::string_view text, TimeText* buf);
