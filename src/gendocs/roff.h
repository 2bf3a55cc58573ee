#pragma once
// Writing text into a manual page in roff with the man(7) macros, so that
// whatever the command tree holds comes out as typed: backslashes, hyphens
// and lines that would otherwise read as requests.

#include <string>
#include <string_view>

namespace gendocs {

// One input line of ordinary text: backslashes as `\(rs`, hyphens as `\-`
// (so that flags and commands copy and paste as typed), and a leading `.`
// or `'` behind `\&` so that the line is not taken for a request.
std::string roff_text(std::string_view line);

// The page's title line (.TH) for a section 1 page of the program `name`:
// its name in capitals, the date and the source ("permitctl 0.1.0"), each
// quoted with only what would end or escape the quotes escaped, so that a
// date keeps its plain hyphens.
std::string roff_title(std::string_view name, std::string_view date, std::string_view source);

// A macro argument in double quotes, escaped like `roff_text`, with any
// double quote inside as `\(dq`.
std::string roff_arg(std::string_view text);

// Lines shown as they are (examples, commands to type): a no-fill block,
// indented, every line escaped.
std::string roff_literal(std::string_view text);

// Prose of several lines, as the command tree holds it in long texts: an
// empty line starts a new paragraph, and a run of lines indented by blanks
// or tabs (a command to type) becomes a literal block. Trailing white space
// of the whole text is dropped.
std::string roff_prose(std::string_view text);

}  // namespace gendocs
