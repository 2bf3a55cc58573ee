#include "commands/list_cells.h"

#include <optional>

std::string formatExpiration(std::string_view text) {
  TimeText buf;
  return std::string(expiration_cell(text, &buf));
}

std::string_view expiration_cell(std::string_view text, TimeText* buf) {
  if (text.empty()) return "-";
  std::optional<ParsedTime> t = parse_rfc3339(text);
  if (!t) return text;
  // The service writes the zero time for licenses that never expire; the
  // year as written decides, whatever the offset makes of the instant.
  if (t->year <= 1) return "Unlimited";
  display_time_into(*t, buf);
  return buf->view();
}

std::string format_create_time(std::string_view text) {
  TimeText buf;
  return std::string(create_time_cell(text, &buf));
}

std::string_view create_time_cell(std::string_view text, TimeText* buf) {
  if (text.empty()) return "-";
  std::optional<ParsedTime> t = parse_rfc3339(text);
  if (!t) return text;
  display_time_into(*t, buf);
  return buf->view();
}
