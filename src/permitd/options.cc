/*
 * Parses the command line against a fixed list of names. parse_options walks the arguments once:
 * it splits a name from its value, refuses unknown names, and stores the value, with parse_count
 * reading the numbers. The first problem ends the walk, and an option given twice keeps its last
 * value.
 */
#include "permitd/options.h"

#include <charconv>
#include <limits>

namespace permitd {
namespace {

Result<uint64_t> parse_count(const std::string& name, const std::string& text, uint64_t max) {
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The number must use up the whole text: "10s" stops at the "s", and "-5" fails at once because
  // an unsigned number takes no sign. `max` itself is accepted.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v > max)
    return make_error("invalid value \"" + text + "\" for " + name);
  return v;
}

}  // namespace

Result<Options> parse_options(const std::vector<std::string>& args) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    // Tested before the split at "=", so "--help=x" ends as an unknown option.
    if (name == "-h" || name == "--help") {
      o.help = true;
      continue;
    }
    std::string value;
    bool has_value = false;
    if (size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      has_value = true;
    }
    if (name != "--listen" && name != "--token-ttl" && name != "--key-file" &&
        name != "--preload-licenses" && name != "--code-file")
      return make_error("unknown option " + name);
    if (!has_value) {
      if (i + 1 >= args.size()) return make_error("option " + name + " needs a value");
      // The next argument is taken whatever it looks like, even if it begins with dashes.
      value = args[++i];
    }
    if (name == "--listen") {
      if (value.empty()) return make_error("option --listen needs an address");
      o.listen = value;
    } else if (name == "--token-ttl") {
      auto v = parse_count(name, value, std::numeric_limits<int32_t>::max());
      if (!v.ok()) return v.error();
      if (*v == 0) return make_error("--token-ttl must be at least 1 second");
      o.token_ttl_seconds = static_cast<int64_t>(*v);
    } else if (name == "--key-file") {
      o.key_file = value;
    } else if (name == "--preload-licenses") {
      auto v = parse_count(name, value, 100'000'000);
      if (!v.ok()) return v.error();
      o.preload_licenses = *v;
    } else {
      // Only --code-file is left at this point. A new option needs a place in the list of names
      // above and its own branch, or its value would land here.
      o.code_file = value;
    }
  }
  return o;
}

// This text is written by hand, so a changed default or option has to be changed here too.
std::string usage_text() {
  return "Usage: permitd [options]\n"
         "\n"
         "A stand-in license service for trying permitctl locally and for tests.\n"
         "It keeps all state in memory: users, verification codes, tokens and\n"
         "licenses are gone when it stops. Verification codes are printed on\n"
         "standard output instead of being mailed.\n"
         "\n"
         "Options:\n"
         "  --listen ADDR            address to listen on (default 127.0.0.1:20088;\n"
         "                           port 0 picks a free port)\n"
         "  --token-ttl SECONDS      lifetime of access tokens (default 3600)\n"
         "  --key-file FILE          signing key for tokens and exported licenses,\n"
         "                           at least 32 bytes (default: a random key)\n"
         "  --preload-licenses N     create N licenses by user \"bench\" at start\n"
         "  --code-file FILE         also append each verification-code line to FILE\n"
         "  -h, --help               show this help\n";
}

}  // namespace permitd
