/*
 * Works on paths as text, without asking the file system. absolute_dir ties the steps together:
 * variables are expanded first, because a value may itself start with "/" and so decide whether
 * the working directory is put in front, and the result is cleaned last. Environment access comes
 * in as a function, with process_env as the real one.
 */
#include "config/config_path.h"

#include <cstdlib>
#include <vector>

namespace {

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::optional<std::string> process_env(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::string expand_env(std::string_view in, const EnvLookup& env) {
  std::string out;
  size_t i = 0;
  while (i < in.size()) {
    if (in[i] != '$' || i + 1 >= in.size()) {
      out += in[i++];
      continue;
    }
    std::string name;
    size_t next = i + 1;
    if (in[i + 1] == '{') {
      size_t close = in.find('}', i + 2);
      // "${}" and "${A" leave `name` empty, so only the dollar sign is copied and the rest follows
      // as plain text.
      if (close != std::string_view::npos && close > i + 2) {
        name = std::string(in.substr(i + 2, close - i - 2));
        next = close + 1;
      }
    } else {
      size_t j = i + 1;
      while (j < in.size() && is_name_char(in[j])) ++j;
      name = std::string(in.substr(i + 1, j - i - 1));
      next = j;
    }
    if (name.empty()) {
      out += in[i++];
      continue;
    }
    out += env(name).value_or("");
    // Scanning resumes after the name, so a dollar sign inside a value is not expanded again.
    i = next;
  }
  return out;
}

std::string clean_path(std::string_view path) {
  if (path.empty()) return ".";
  bool rooted = path[0] == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (part.empty() || part == ".") {
      // nothing
    } else if (part == "..") {
      // In "a/../../b" the first ".." removes "a" and the second is kept, giving "../b"; a rooted
      // path drops it instead.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
    } else {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

std::string absolute_dir(std::string_view dir, std::string_view cwd, const EnvLookup& env) {
  std::string expanded = expand_env(dir, env);
  if (!expanded.empty() && expanded[0] == '/') return clean_path(expanded);
  std::string joined(cwd);
  joined += '/';
  joined += expanded;
  return clean_path(joined);
}
