/*
 * Turns plain text into roff source. Single lines and quoted arguments go through `escape`, while
 * title fields go through `header_field`, which leaves hyphens alone. Text of several lines is
 * split into views and handled line by line: `roff_prose` hands its indented runs to
 * `roff_literal`, and both write their text lines through `roff_text`, so the guard against
 * accidental requests sits in one place.
 */
#include "gendocs/roff.h"

#include <cctype>
#include <vector>

namespace gendocs {
namespace {

// The views point into `text`, which must outlive them. Empty text gives one empty line, and "a\n"
// gives "a" and "", because `start` may reach the size.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

std::string_view trim_right(std::string_view s) {
  size_t end = s.find_last_not_of(" \t\r\n\v\f");
  return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

std::string_view trim_left(std::string_view s) {
  size_t start = s.find_first_not_of(" \t");
  return start == std::string_view::npos ? std::string_view() : s.substr(start);
}

// A line of blanks alone does not count, so it ends a literal block and is taken as a paragraph
// gap.
bool indented(std::string_view line) {
  return !line.empty() && (line[0] == ' ' || line[0] == '\t') && !trim_left(line).empty();
}

std::string escape(std::string_view text, bool in_quotes) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\(rs"; break;
      case '-': out += "\\-"; break;
      case '"':
        if (in_quotes) {
          out += "\\(dq";
          break;
        }
        out += c;
        break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string roff_text(std::string_view line) {
  std::string out = escape(line, false);
  // `\&` prints nothing but moves the character off the first column, where roff looks for
  // requests.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

namespace {

std::string header_field(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"')
      out += "\\(dq";
    else if (c == '\\')
      out += "\\(rs";
    else
      out += c;
  }
  return out + "\"";
}

}  // namespace

std::string roff_title(std::string_view name, std::string_view date, std::string_view source) {
  std::string upper(name);
  // `toupper` is undefined for negative values other than EOF, which a plain char can hold for
  // non-ASCII bytes.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ".TH " + header_field(upper) + " 1 " + header_field(date) + " " + header_field(source) +
         " \"User Commands\"\n";
}

std::string roff_arg(std::string_view text) { return "\"" + escape(text, true) + "\""; }

std::string roff_literal(std::string_view text) {
  std::string out = ".RS 4\n.nf\n";
  for (std::string_view line : split_lines(trim_right(text))) out += roff_text(line) + "\n";
  return out + ".fi\n.RE\n";
}

std::string roff_prose(std::string_view text) {
  std::vector<std::string_view> lines = split_lines(trim_right(text));
  std::string out;
  bool paragraph_open = false;  // something written since the last gap
  for (size_t i = 0; i < lines.size();) {
    std::string_view line = lines[i];
    if (trim_left(line).empty()) {
      if (paragraph_open) out += ".sp\n";
      paragraph_open = false;
      ++i;
      continue;
    }
    if (indented(line)) {
      std::string block;
      // Moves `i` past the whole run, so the outer loop resumes at the first line after the block.
      for (; i < lines.size() && indented(lines[i]); ++i) {
        block += std::string(trim_left(lines[i])) + "\n";
      }
      out += roff_literal(block);
      paragraph_open = true;
      continue;
    }
    // In fill mode a line that starts with a blank breaks the line; the
    // indented case is handled above, so only plain text reaches here.
    out += roff_text(line) + "\n";
    paragraph_open = true;
    ++i;
  }
  return out;
}

}  // namespace gendocs
