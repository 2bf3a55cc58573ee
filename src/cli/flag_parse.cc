#include "cli/flag_parse.h"

#include <algorithm>
#include <string>

#include "cli/int_syntax.h"
#include "util/quote.h"
#include "util/utf8.h"

namespace cli {
namespace {

Flag* find_shorthand(Command& cmd, char c) {
  for (Flag& f : cmd.flags) {
    if (f.shorthand != 0 && f.shorthand == c) return &f;
  }
  return nullptr;
}

Status invalid_argument(const Flag& flag, std::string_view quoted_value, const Error& cause) {
  return make_error("invalid argument " + std::string(quoted_value) + " for " +
                    quote("--" + std::string(flag.name)) + " flag: " + cause.message);
}

// `text` quoted as quote() does, with each byte that is not part of a
// well-formed UTF-8 character written as "\x" and two hex digits.
std::string quote_bytes(std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const size_t length = utf8::sequence_length(text.substr(i));
    if (length == 0) {
      const auto c = static_cast<unsigned char>(text[i++]);
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      continue;
    }
    if (text[i] == '"' || text[i] == '\\') out += '\\';
    out.append(text, i, length);
    i += length;
  }
  out += '"';
  return out;
}

// One argument of single-dash form, such as "-h" or "-hx"; `*next` is the
// index of the following argument and moves past it when a letter takes
// that as its value.
Status parse_shorthands(Command& cmd, const Args& args, size_t* next) {
  const std::string& arg = args[*next - 1];
  std::string_view letters = std::string_view(arg).substr(1);
  for (size_t j = 0; j < letters.size(); ++j) {
    char c = letters[j];
    Flag* flag = find_shorthand(cmd, c);
    if (flag == nullptr) {
      // The letter as typed, all its bytes when it is a UTF-8 character.
      const size_t length = std::max<size_t>(1, utf8::sequence_length(letters.substr(j)));
      return make_error("unknown shorthand flag: " + quote(letters.substr(j, length)) + " in -" +
                        std::string(letters));
    }
    if (j + 1 < letters.size() && letters[j + 1] == '=')
      return set_flag(*flag, letters.substr(j + 2));
    if (flag->kind == FlagKind::Bool) {
      if (Status s = set_flag(*flag, "true"); !s.ok()) return s;
      continue;
    }
    if (j + 1 < letters.size()) return set_flag(*flag, letters.substr(j + 1));
    if (*next < args.size()) return set_flag(*flag, args[(*next)++]);
    return make_error("flag needs an argument: " + quote(std::string(1, c)) + " in -" +
                      std::string(letters));
  }
  return Status();
}

// One argument of double-dash form; `*next` as above.
Status parse_long(Command& cmd, const Args& args, size_t* next) {
  const std::string& arg = args[*next - 1];
  if (arg.size() > 2 && (arg[2] == '-' || arg[2] == '=')) {
    return make_error("bad flag syntax: " + arg);
  }
  std::string_view body = std::string_view(arg).substr(2);
  size_t eq = body.find('=');
  std::string_view name = body.substr(0, eq);
  Flag* flag = cmd.find_flag(name);
  if (flag == nullptr) return make_error("unknown flag: --" + std::string(name));
  if (eq != std::string_view::npos) return set_flag(*flag, body.substr(eq + 1));
  if (flag->kind == FlagKind::Bool) return set_flag(*flag, "true");
  if (*next < args.size()) return set_flag(*flag, args[(*next)++]);
  return make_error("flag needs an argument: --" + std::string(name));
}

}  // namespace

Result<bool> parse_bool(std::string_view text) {
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (text == t) return true;
  }
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (text == f) return false;
  }
  return make_error("parsing " + quote(text) + ": invalid syntax");
}

Status set_flag(Flag& flag, std::string_view value) {
  Status status;
  std::visit(
      [&](auto* target) {
        using T = std::remove_pointer_t<decltype(target)>;
        if constexpr (std::is_same_v<T, std::string>) {
          // A string flag's value is sent as a protobuf string, which no
          // service can parse unless it is UTF-8.
          if (!utf8::is_valid(value)) {
            status = invalid_argument(flag, quote_bytes(value), Error{"invalid UTF-8"});
            return;
          }
          *target = std::string(value);
        } else {
          auto parsed = [&] {
            if constexpr (std::is_same_v<T, bool>)
              return parse_bool(value);
            else if constexpr (std::is_same_v<T, std::int32_t>)
              return parse_int32(value);
            else
              return parse_uint64(value);
          }();
          if (!parsed.ok()) {
            status = invalid_argument(flag, quote(value), parsed.error());
            return;
          }
          *target = parsed.value();
        }
      },
      flag.target);
  if (status.ok()) flag.changed = true;
  return status;
}

void reset_flags(Command& cmd) {
  for (Flag& f : cmd.flags) {
    // The default text was rendered from the target's own type, so it reads
    // back; a hand-built flag whose text does not is left as it stands.
    Status ignored = set_flag(f, f.default_text);
    (void)ignored;
    f.changed = false;
  }
}

Status parse_flags(Command& cmd, const Args& args, Args* positional) {
  size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i++];
    if (arg == "--") {
      positional->insert(positional->end(), args.begin() + static_cast<std::ptrdiff_t>(i),
                         args.end());
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      positional->push_back(arg);  // a word, "" or a lone "-"
      continue;
    }
    Status s = arg[1] == '-' ? parse_long(cmd, args, &i) : parse_shorthands(cmd, args, &i);
    if (!s.ok()) return s;
  }
  return Status();
}

}  // namespace cli
