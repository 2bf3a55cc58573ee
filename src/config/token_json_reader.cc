/*
 * Parses one JSON text into a JsonValue tree, checking the syntax of everything but storing only
 * the upper levels. Reader::read() drives the work: value() consumes a scalar at once, or opens a
 * container by pushing a Frame, which the loop in read() then fills and pops. All methods share
 * the reading position and one message. A helper that fails records the message through fail_at()
 * and returns false, and its callers must stop there and pass error() on.
 */
#include "config/token_json_reader.h"

#include <optional>

#include "util/utf8.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Encodes one code point in one to four bytes: U+1F600 gives F0 9F 98 80. Surrogates are not
// filtered here, so the caller must have replaced them already.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Reads exactly four hex digits at `i` in either case, "00e9" giving 0xE9. Too few characters or
// any other character gives nullopt.
std::optional<char32_t> hex4(std::string_view s, size_t i) {
  if (i + 4 > s.size()) return std::nullopt;
  char32_t v = 0;
  for (size_t k = i; k < i + 4; ++k) {
    const char c = s[k];
    v <<= 4;
    if (c >= '0' && c <= '9')
      v |= static_cast<char32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      v |= static_cast<char32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      v |= static_cast<char32_t>(c - 'A' + 10);
    else
      return std::nullopt;
  }
  return v;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads one document without recursion, so that no depth of nesting can
// exhaust the stack; only the top levels are kept.
class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  Result<JsonValue> read() {
    JsonValue root;
    skip_blanks();
    // A scalar at the top leaves the stack empty, so the loop below is skipped and only the check
    // for trailing text remains.
    if (!value(&root, 0)) return error();
    while (!stack_.empty()) {
      skip_blanks();
      Frame& f = stack_.back();
      const char close = f.object ? '}' : ']';
      const char* where = f.object ? "object" : "array";
      // Checked before the comma, which lets both [] and [1] end here. It is not checked again
      // after a comma, so in [1,] the bracket reaches value() and is refused, and in {"a":1,} the
      // key check refuses the brace.
      if (i_ < s_.size() && s_[i_] == close) {
        ++i_;
        stack_.pop_back();
        continue;
      }
      if (!f.first) {
        if (i_ >= s_.size() || s_[i_] != ',') {
          return fail(std::string("syntax error while parsing ") + where + " - unexpected " +
                      found() + "; expected ',' or '" + close + "'");
        }
        ++i_;
        skip_blanks();
      }
      // Must be set before value() runs: opening a nested container pushes onto stack_, which may
      // move the frames and leave `f` dangling. `depth` is a local copy for the same reason.
      f.first = false;
      const size_t depth = f.depth + 1;
      // Once a container is not kept, its frame has a null node, so nothing below it is kept
      // either.
      const bool keep = f.node != nullptr && depth <= kJsonKeptDepth;
      JsonValue* slot = nullptr;
      if (f.object) {
        if (i_ >= s_.size() || s_[i_] != '"') {
          return fail("syntax error while parsing object key - unexpected " + found() +
                      "; expected string literal");
        }
        std::string name;
        if (!string(&name)) return error();
        skip_blanks();
        if (i_ >= s_.size() || s_[i_] != ':') {
          return fail("syntax error while parsing object separator - unexpected " + found() +
                      "; expected ':'");
        }
        ++i_;
        skip_blanks();
        // Duplicate names are all appended in text order; choosing between them is up to the user
        // of the tree.
        if (keep) slot = &f.node->members.emplace_back(JsonMember{std::move(name), {}}).value;
      } else if (keep) {
        slot = &f.node->items.emplace_back();
      }
      if (!value(slot, depth)) return error();  // `f` may be gone from here on
    }
    skip_blanks();
    // Catches what a complete value leaves behind, such as the second digit of 01 or the x of
    // nullx.
    if (i_ < s_.size()) {
      return fail("syntax error while parsing value - unexpected " + found() +
                  "; expected end of input");
    }
    return root;
  }

 private:
  struct Frame {
    // Points at `root` or into the parent's members or items. It stays valid because the parent
    // gets no further element until this frame is popped.
    JsonValue* node;  // null when not kept
    bool object;
    // The outermost value has depth 0, and its direct members or items have depth 1.
    size_t depth;
    bool first = true;
  };

  void skip_blanks() {
    while (i_ < s_.size() &&
           (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) {
      ++i_;
    }
  }

  // What stands at the reading position, in words that quote none of it.
  std::string found() const { return i_ < s_.size() ? "character" : "end of input"; }

  // Positions are reported counting from 1: in "[1 2]" the missing comma is noticed at index 3 and
  // reported as byte 4. The result is always false, so that a bool method can return the call
  // directly.
  bool fail_at(size_t pos, const std::string& reason) {
    message_ = pos >= s_.size() ? "invalid JSON at end of input: " + reason
                                : "invalid JSON at byte " + std::to_string(pos + 1) + ": " + reason;
    return false;
  }
  Error fail(const std::string& reason) {
    fail_at(i_, reason);
    return error();
  }
  Error error() const { return Error{message_}; }

  // One value at the reading position; a container is opened and left on
  // the stack for read() to fill.
  bool value(JsonValue* into, size_t depth) {
    // Takes the kind and text of a value that is not kept, so skipped parts go through the same
    // syntax checks as kept ones.
    JsonValue scratch;
    JsonValue& v = into != nullptr ? *into : scratch;
    if (i_ >= s_.size()) {
      return fail_at(i_,
                     "syntax error while parsing value - unexpected end of input; expected "
                     "'[', '{', or a literal");
    }
    const char c = s_[i_];
    if (c == '{' || c == '[') {
      ++i_;
      v.kind = c == '{' ? JsonValue::Kind::Object : JsonValue::Kind::Array;
      // Pushes `into` rather than the address of `v`, because `v` may be the scratch value, which
      // ends with this call.
      stack_.push_back(Frame{into, c == '{', depth});
      return true;
    }
    if (c == '"') {
      v.kind = JsonValue::Kind::String;
      return string(&v.text);
    }
    if (c == '-' || is_digit(c)) {
      v.kind = JsonValue::Kind::Number;
      return number(&v.text);
    }
    for (std::string_view word : {"null", "true", "false"}) {
      if (word[0] != c) continue;
      // Near the end of the input this is shorter than the word, so "nul" fails the comparison and
      // the scan below stops at the end of input. For "nulx" it stops at the x, byte 4.
      const std::string_view here = s_.substr(i_, word.size());
      if (here != word) {
        size_t at = i_;
        while (at - i_ < here.size() && here[at - i_] == word[at - i_]) ++at;
        return fail_at(at, "syntax error while parsing value - invalid literal");
      }
      i_ += word.size();
      v.kind = word == "null" ? JsonValue::Kind::Null : JsonValue::Kind::Boolean;
      if (word != "null") v.text = word;
      return true;
    }
    return fail_at(i_,
                   "syntax error while parsing value - unexpected character; expected '[', "
                   "'{', or a literal");
  }

  // Follows the JSON grammar and stores the number as written, without converting it, so a huge
  // value can neither overflow nor lose precision. The caller has already seen a '-' or a digit
  // here.
  bool number(std::string* out) {
    const size_t start = i_;
    auto digits = [&] {
      const size_t from = i_;
      while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
      return i_ > from;
    };
    const char* bad = "syntax error while parsing value - invalid number";
    if (s_[i_] == '-') ++i_;
    // A leading zero stands alone. In 01 the number ends after the 0, and read() then rejects the
    // 1.
    if (i_ < s_.size() && s_[i_] == '0') {
      ++i_;
    } else if (!digits()) {
      return fail_at(i_, bad);
    }
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      if (!digits()) return fail_at(i_, bad);
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (!digits()) return fail_at(i_, bad);
    }
    out->assign(s_.substr(start, i_ - start));
    return true;
  }

  // A string at the reading position (its opening quote), decoded into `out`.
  bool string(std::string* out) {
    const char* lead = "syntax error while parsing value - invalid string: ";
    ++i_;
    for (;;) {
      if (i_ >= s_.size()) return fail_at(i_, std::string(lead) + "missing closing quote");
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      // Raw line breaks and tabs inside quotes are refused too; they must arrive as escapes.
      if (c < 0x20) return fail_at(i_, std::string(lead) + "control character must be escaped");
      if (c == '\\') {
        if (!escape(out)) return false;
        continue;
      }
      if (c < 0x80) {
        *out += static_cast<char>(c);
        ++i_;
        continue;
      }
      // Zero means no valid sequence starts here. One replacement is written for that single byte,
      // and decoding resumes at the next one.
      if (size_t n = utf8::sequence_length(s_.substr(i_)); n > 0) {
        out->append(s_.substr(i_, n));
        i_ += n;
      } else {
        out->append(kReplacement);
        ++i_;
      }
    }
  }

  // An escape at the reading position (its backslash).
  bool escape(std::string* out) {
    const char* lead = "syntax error while parsing value - invalid string: ";
    if (i_ + 1 >= s_.size()) return fail_at(s_.size(), std::string(lead) + "missing closing quote");
    const char e = s_[i_ + 1];
    const std::string_view simple = "\"\\/bfnrt";
    // The two strings run in parallel: the letter's index picks the decoded byte, so 'n' at index
    // 5 gives a line feed.
    if (size_t k = simple.find(e); k != std::string_view::npos) {
      *out += "\"\\/\b\f\n\r\t"[k];
      i_ += 2;
      return true;
    }
    if (e != 'u') return fail_at(i_ + 1, std::string(lead) + "forbidden character after backslash");
    std::optional<char32_t> unit = hex4(s_, i_ + 2);
    if (!unit) {
      return fail_at(i_ + 2 >= s_.size() ? s_.size() : i_ + 2,
                     std::string(lead) + "'\\u' must be followed by 4 hex digits");
    }
    i_ += 6;
    if (*unit >= 0xD800 && *unit <= 0xDBFF && s_.substr(i_, 2) == "\\u") {
      std::optional<char32_t> low = hex4(s_, i_ + 2);
      if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
        append_utf8(*out, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
        i_ += 6;
        return true;
      }
    }
    if (*unit >= 0xD800 && *unit <= 0xDFFF) {
      out->append(kReplacement);  // a lone surrogate
    } else {
      append_utf8(*out, *unit);
    }
    return true;
  }

  std::string_view s_;
  size_t i_ = 0;
  std::vector<Frame> stack_;
  // Set by fail_at() and meaningful only after a method has returned false.
  std::string message_;
};

}  // namespace

// The article is part of the text, so that it fits into a sentence such as "the content is an
// array".
const char* json_kind_name(JsonValue::Kind kind) {
  switch (kind) {
    case JsonValue::Kind::Null: return "null";
    case JsonValue::Kind::Boolean: return "a boolean";
    case JsonValue::Kind::Number: return "a number";
    case JsonValue::Kind::String: return "a string";
    case JsonValue::Kind::Object: return "an object";
    case JsonValue::Kind::Array: return "an array";
  }
  return "a value";
}

// Each call needs a fresh Reader, since the position, the stack and the message are never reset.
Result<JsonValue> read_token_json(std::string_view content) { return Reader(content).read(); }
