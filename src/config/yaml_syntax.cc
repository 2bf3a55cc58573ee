/*
 * Pulls every event of a YAML text through libyaml and throws the events away, keeping only the
 * first error. Parser ties the C parser's setup and cleanup to a scope, so each return from
 * check_yaml_syntax releases it.
 */
#include "config/yaml_syntax.h"

#include <yaml.h>

#include <algorithm>
#include <string>

namespace {

// Owns a parser for the length of one check.
class Parser {
 public:
  // The parser keeps a pointer into the content, which must therefore outlive this object.
  explicit Parser(std::string_view content) {
    ok_ = yaml_parser_initialize(&parser_) != 0;
    if (ok_) {
      yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(content.data()),
                                   content.size());
    }
  }
  ~Parser() {
    if (ok_) yaml_parser_delete(&parser_);
  }
  // A copy would make two destructors free the same parser buffers.
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  bool ok() const { return ok_; }
  yaml_parser_t* get() { return &parser_; }

 private:
  yaml_parser_t parser_{};
  bool ok_ = false;
};

}  // namespace

Status check_yaml_syntax(std::string_view content) {
  Parser parser(content);
  if (!parser.ok()) return make_error("out of memory");
  yaml_parser_t* p = parser.get();
  for (;;) {
    yaml_event_t event;
    if (yaml_parser_parse(p, &event) == 0) {
      std::string what = p->problem != nullptr ? p->problem : "malformed YAML";
      if (p->context != nullptr) what += std::string(" ") + p->context;
      size_t line = p->problem_mark.line;
      size_t column = p->problem_mark.column;
      if (p->error == YAML_READER_ERROR) {
        // Encoding errors are placed by byte offset alone.
        const std::string_view before =
            content.substr(0, std::min(p->problem_offset, content.size()));
        const size_t last_newline = before.rfind('\n');
        line = static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
        column = last_newline == std::string_view::npos ? before.size()
                                                        : before.size() - last_newline - 1;
      }
      return make_error("line " + std::to_string(line + 1) + ", column " +
                        std::to_string(column + 1) + ": " + what);
    }
    // Read before the delete, which wipes the event.
    const bool end = event.type == YAML_STREAM_END_EVENT;
    yaml_event_delete(&event);
    if (end) return {};
  }
}
