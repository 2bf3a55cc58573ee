// Writes the fuzz targets' seed inputs: the unit tests' own cases, read from
// the case headers beside the tests (src/<module>/*_test_cases.h), each put
// in its target's input format; and, after them, the few inputs of a
// target's own that reach code no unit test case does. Each input becomes
// OUT/<target>/seed-<hash of its bytes>, so an input two cases share is
// written once.
//
//   write_seeds OUT
//
// scripts/fuzz.sh runs it before every fuzzing run. Inputs that fuzzing
// found and that are kept as regressions live in fuzz/corpus/<target>/.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/token_freshness_test_cases.h"
#include "cli/execute_test_cases.h"
#include "cli/flag_parse_test_cases.h"
#include "cli/int_syntax_test_cases.h"
#include "commands/export_file_test_cases.h"
#include "commands/license_table_test_cases.h"
#include "commands/list_cells_test_cases.h"
#include "commands/user_table_test_cases.h"
#include "config/base_conf_test_cases.h"
#include "config/token_json_test_cases.h"
#include "config/yaml_settings_test_cases.h"
#include "rpc/header_block_guard_test_cases.h"
#include "support/wire_bytes.h"
#include "term/word_reader_test_cases.h"
#include "util/control_escape_test_cases.h"
#include "util/display_time_test_cases.h"
#include "util/io_test_cases.h"
#include "util/table_writer_test_cases.h"

namespace {

using namespace std::string_view_literals;

// libFuzzer's default input length limit: a longer seed would raise the
// limit for every input of the run, so cases built to be huge (nesting a
// hundred thousand deep) are left to the unit tests.
constexpr std::size_t kMaxSeed = 4096;

std::string hex_hash(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325;  // 64-bit FNV-1a
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3;
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

// The seed directory of one target.
class Seeds {
 public:
  Seeds(const std::filesystem::path& root, const char* target) : dir_(root / target) {
    std::filesystem::create_directories(dir_);
  }
  ~Seeds() {
    if (skipped_ > 0) {
      std::printf("%s: %zu cases longer than %zu bytes left out\n", dir_.filename().c_str(),
                  skipped_, kMaxSeed);
    }
  }
  Seeds(const Seeds&) = delete;
  Seeds& operator=(const Seeds&) = delete;

  void put(std::string_view bytes) {
    if (bytes.size() > kMaxSeed) {
      ++skipped_;
      return;
    }
    const std::filesystem::path file = dir_ / ("seed-" + hex_hash(bytes));
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "write_seeds: cannot write %s\n", file.c_str());
      std::exit(1);
    }
  }

 private:
  std::filesystem::path dir_;
  std::size_t skipped_ = 0;
};

// `a`, a NUL byte and `b`: the targets that take two texts split them at the
// first NUL.
std::string nul_joined(std::string_view a, std::string_view b) {
  return std::string(a) + '\0' + std::string(b);
}

// An argument list as fuzz_cli_args reads it: the words joined by NUL bytes.
std::string argument_input(const cli::Args& args) {
  std::string out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += '\0';
    out += args[i];
  }
  return out;
}

// Text as fuzz_escaping_output reads it: a first byte that cuts the text
// into writes of the first write's length (1 to 7 bytes), then the text.
std::string escaping_input(const std::vector<std::string>& writes) {
  std::string text;
  for (const std::string& w : writes) text += w;
  const std::size_t piece = writes.empty() ? 1 : std::clamp<std::size_t>(writes[0].size(), 1, 7);
  return std::string(1, static_cast<char>(piece - 1)) + text;
}

void token_json(const std::filesystem::path& root) {
  Seeds s(root, "fuzz_token_json");
  for (const auto& c : test_cases::token_json_accepted()) s.put(c.in);
  for (const auto& c : test_cases::token_json_rejected()) s.put(c.first);
  // Of the target's own: a token pair, split at the NUL, of characters the
  // encoder writes escaped and a character cut short.
  s.put("<&>\xe2\x80\xa8\0\xf0\x9f\x98\x80\xc3"sv);
}

void token_freshness(const std::filesystem::path& root) {
  using test_cases::token;
  Seeds s(root, "fuzz_token_freshness");
  for (const auto& c : test_cases::token_claims_cases()) s.put(token(test_cases::kHS256, c.claims));
  for (const auto& c : test_cases::token_header_cases()) {
    s.put(token(c.header, test_cases::kFreshClaims));
  }
  for (const auto& c : test_cases::token_shape_cases()) s.put(c.tok);
  for (const auto& c : test_cases::fractional_exp_cases()) {
    for (bool quoted : {false, true}) {
      s.put(token(test_cases::kHS256, test_cases::fractional_exp_claims(c.exp, quoted)));
    }
  }
}

// A configuration file alone is looked up at api.grpc_m; with a NUL and a
// key, at that key too.
void config_file(const std::filesystem::path& root) {
  Seeds s(root, "fuzz_config_file");
  for (const auto& c : test_cases::config_prefix_lookups()) s.put(nul_joined(c.yaml, c.key));
  for (const auto& c : test_cases::config_scalar_renderings()) {
    s.put(nul_joined(test_cases::kConfigScalarsFile, c.first));
  }
  for (const auto& content : test_cases::config_files_without_settings()) s.put(content);
  for (const auto& c : test_cases::config_files_undecodable()) s.put(c.first);
  for (const auto& c : test_cases::yaml_settings_refused()) s.put(c.first);
  for (const auto& content : test_cases::yaml_settings_accepted()) s.put(content);
  // Of the target's own: a float with an exponent at api.grpc_m, and a key
  // whose case differs from the file's at every level.
  s.put("api:\n  grpc_m: 1.5e3\n");
  s.put(nul_joined("x: {y: {z: 1}}\n", "X.Y.Z"));
}

void int_syntax(const std::filesystem::path& root) {
  Seeds s(root, "fuzz_int_syntax");
  for (const auto& c : test_cases::int32_syntax_cases()) s.put(c.text);
  for (const auto& c : test_cases::uint64_syntax_cases()) s.put(c.text);
}

// The runner's cases as they are; the flag parser's as flags of
// `license list`, which in fuzz_cli_args's tree has the parser test's flags.
void cli_args(const std::filesystem::path& root) {
  Seeds s(root, "fuzz_cli_args");
  for (const auto& c : test_cases::root_help_cases()) s.put(argument_input(c.args));
  for (const auto& args : test_cases::group_help_cases()) s.put(argument_input(args));
  for (const auto& c : test_cases::run_order_cases()) s.put(argument_input(c.args));
  for (const auto& c : test_cases::walk_cases()) s.put(argument_input(c.args));
  for (const auto& c : test_cases::unknown_command_cases()) {
    s.put(argument_input(test_cases::unknown_command_args(c.word)));
  }
  auto as_list_flags = [](const cli::Args& flags) {
    cli::Args args = {"license", "list"};
    args.insert(args.end(), flags.begin(), flags.end());
    return argument_input(args);
  };
  for (const auto& c : test_cases::flag_form_cases()) s.put(as_list_flags(c.args));
  for (const auto& c : test_cases::flag_error_cases()) s.put(as_list_flags(c.args));
  for (const char* shell : test_cases::completion_shells()) {
    s.put(argument_input(test_cases::completion_args(shell, true)));
    s.put(argument_input(test_cases::completion_args(shell, false)));
  }
  // Of the target's own: the help command for a command and for a topic
  // that is none.
  s.put(argument_input({"help", "license", "list"}));
  s.put(argument_input({"help", "nothing"}));
}

void word_reader(const std::filesystem::path& root) {
  Seeds s(root, "fuzz_word_reader");
  for (const auto& c : test_cases::word_read_cases()) s.put(c.in);
  for (const auto& c : test_cases::shared_word_input_cases()) s.put(c.in);
  for (const auto& c : test_cases::word_read_error_cases()) s.put(c.in);
  // Of the target's own: a line end alone.
  s.put("\n");
}

void display_time(const std::filesystem::path& root) {
  Seeds s(root, "fuzz_display_time");
  for (const auto& c : test_cases::time_fields_cases()) s.put(c.in);
  for (std::string_view in : test_cases::times_rejected()) s.put(in);
  for (const auto& c : test_cases::unix_seconds_cases()) s.put(c.in);
  for (const auto& c : test_cases::expiration_cell_cases()) s.put(c.in);
  for (const auto& c : test_cases::create_time_cell_cases()) s.put(c.in);
}

// Values are joined as the table test adds them: a tab after the even ones,
// a newline after the odd ones.
void table_writer(const std::filesystem::path& root) {
  Seeds s(root, "fuzz_table_writer");
  for (const auto& c : test_cases::table_align_cases()) s.put(c.in);
  for (const auto& c : test_cases::table_value_cases()) {
    std::string text;
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      text += c.values[i];
      text += i % 2 == 0 ? '\t' : '\n';
    }
    s.put(text);
  }
  for (const auto& c : test_cases::display_width_cases()) s.put(c.in);
}

void escaping_output(const std::filesystem::path& root) {
  Seeds s(root, "fuzz_escaping_output");
  for (const auto& c : test_cases::escaping_writes_cases()) s.put(escaping_input(c.writes));
  for (const auto& c : test_cases::control_escape_cases()) s.put(escaping_input({c.in}));
  // Of the target's own: a clipboard write before normal text, cut every 4
  // bytes; C1 controls among stray bytes, cut every 7.
  s.put("\x03\x1b]52;c;aGk=\x07 caf\xc3\xa9 \\x1b\t\n");
  s.put("\x06\xc2\xc2\x80\x9b\xff");
}

void export_file_name(const std::filesystem::path& root) {
  Seeds s(root, "fuzz_export_file_name");
  for (const auto& c : test_cases::export_name_cases()) s.put(nul_joined(c.file_path, c.key));
}

// A license row as field 4 of a page: its fields in number order, and the
// application's own message, tarvo's (12) or morvane's (13).
std::string license_row(std::string_view key, std::string_view app, std::string_view type,
                        std::string_view expiration, std::string_view status,
                        std::string_view creator, bool tarvo) {
  std::string row = wire::len(1, key) + wire::len(2, app) + wire::len(3, type) +
                    wire::len(4, "2025-01-01T00:00:00Z") + wire::len(5, "day") + wire::num(6, 7) +
                    wire::len(7, expiration) + wire::len(8, creator) + wire::len(11, status);
  row += tarvo ? wire::len(12, wire::num(1, 3) + wire::num(2, 10)) : wire::len(13, wire::num(1, 5));
  return wire::len(4, row);
}

// A user as field 4 of a page.
std::string user_row(std::string_view id, std::string_view email, std::string_view name,
                     std::uint64_t role, std::string_view created, std::string_view real_name,
                     std::string_view phone) {
  return wire::len(4, wire::len(1, id) + wire::len(2, email) + wire::len(3, name) +
                          wire::num(4, role) + wire::len(5, created) + wire::len(6, real_name) +
                          wire::len(7, phone));
}

void license_list_reply(const std::filesystem::path& root) {
  Seeds s(root, "fuzz_license_list_reply");
  for (const auto& c : test_cases::license_reply_cases()) s.put(c.bytes);
  // Of the target's own: a page of rows of both applications, with the
  // Unlimited and never-expiring times and cells holding a tab and a
  // newline; and a negative total with an empty row and an unknown field.
  s.put(
      wire::num(1, 3) + wire::num(2, 2) + wire::num(3, 0) +
      license_row("K-1", "tarvo", "trial", "2025-03-01T12:00:00Z", "active", "kelto", true) +
      license_row("K-2", "morvane", "official", "0001-01-01T00:00:00Z", "inactive", "a\tb", false) +
      license_row("K\n3", "tarvo", "trial", "never", "active", "", false));
  s.put(wire::num(1, ~std::uint64_t{0}) + license_row("", "", "", "", "", "", false) +
        wire::len(99, "unknown"));
}

void user_list_reply(const std::filesystem::path& root) {
  Seeds s(root, "fuzz_user_list_reply");
  for (const auto& c : test_cases::user_reply_cases()) s.put(c.bytes);
  // Of the target's own: a page of three users, one with a negative role,
  // one with a name of three characters, a creation time that is no time
  // and a real name holding a tab.
  s.put(wire::num(1, 2) + wire::num(2, 1) + wire::num(3, 10) +
        user_row("1", "a@x", "alice", 2, "2025-03-01T12:00:00Z", "Alice", "123") +
        user_row("2", "b@x", "bob", ~std::uint64_t{0}, "", "", "") +
        user_row("3", "c@x", "\xc3\xa4\xc2\xb8\xc2\xad", 0, "bad", "x\ty", ""));
}

// A stream as fuzz_header_block_guard reads it: a byte for the bound, one
// for the size of the reads less one, then the service's bytes.
std::string guard_input(std::size_t bound, std::size_t piece, std::string_view stream) {
  return std::string{static_cast<char>(bound), static_cast<char>(piece - 1)} + std::string(stream);
}

// Each case cut into reads of one byte, and of ten, which cut frame headers.
void header_block_guard(const std::filesystem::path& root) {
  using test_cases::h2_frame;
  Seeds s(root, "fuzz_header_block_guard");
  for (const auto& c : test_cases::header_block_cases()) {
    for (std::size_t piece : {1, 10}) {
      s.put(guard_input(test_cases::kGuardMaxBlock, piece, test_cases::header_block_stream(c)));
    }
  }
  // Of the target's own: with a bound of nothing, an empty block in two
  // frames and a reply's data cut short; and a block with its priority
  // field that fills a bound of 3 in three frames.
  const std::string settings = test_cases::guard_settings_frame();
  s.put(guard_input(0, 4,
                    settings + h2_frame(h2::kHeaders, 0, 1) +
                        h2_frame(h2::kContinuation, h2::kEndHeaders, 1) +
                        test_cases::guard_data_frame().substr(0, 14)));
  s.put(guard_input(3, 7,
                    settings +
                        h2_frame(h2::kHeaders, test_cases::h2_extra::kPriority, 3, "PPPPPa") +
                        h2_frame(h2::kContinuation, 0, 3, "b") +
                        h2_frame(h2::kContinuation, h2::kEndHeaders, 3, "c")));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  token_json(root);
  token_freshness(root);
  config_file(root);
  int_syntax(root);
  cli_args(root);
  word_reader(root);
  display_time(root);
  table_writer(root);
  escaping_output(root);
  export_file_name(root);
  license_list_reply(root);
  user_list_reply(root);
  header_block_guard(root);
  return 0;
}
