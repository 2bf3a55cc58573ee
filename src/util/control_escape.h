#pragma once
// Text the program did not write itself (reply fields, status messages,
// error texts of libraries and the system, configuration values, file names)
// may hold control characters that would drive the terminal: retitle the
// window, clear the screen, write the clipboard, overwrite a line. Such text
// is shown with those characters as visible escapes.

#include <string>
#include <string_view>

// Appends `text` to `out` with every byte below 0x20 other than tab and
// newline, and DEL, written as "\x" and two lower-case hex digits ("\x1b"),
// and every C1 control character (U+0080 to U+009F, the two-byte UTF-8
// sequences C2 80 to C2 9F) as "\u" and four lower-case hex digits
// ("\u009b"). A byte 80 to 9F that is not part of a well-formed UTF-8
// character is the 8-bit form of a C1 control and is written as "\x" and two
// hex digits ("\x9b"). Everything else, other invalid UTF-8 included, is
// kept as it is.
void append_escaped(std::string& out, std::string_view text);

// `text` escaped as append_escaped does.
std::string escaped(std::string_view text);

// Whether escaping would change `text`.
bool has_controls(std::string_view text);

// The number of bytes at the end of `text` that begin a UTF-8 character
// without completing it (0 to 3): a writer that gets text in pieces holds
// them back until the next piece, which may complete the character.
std::size_t incomplete_tail(std::string_view text);
