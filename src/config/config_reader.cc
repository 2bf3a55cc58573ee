/*
 * Finds one configuration file, decodes it into a tree of settings and answers dotted keys from
 * it. AddConfigPath builds the list of directories, ReadInConfig takes the first match and fills
 * `settings_`, and GetString consults the environment, when enabled, before that tree. Name, type
 * and directories must therefore be set before ReadInConfig, while the environment options can
 * change between lookups.
 */
#include "config/config_reader.h"

#include <sys/stat.h>

#include <algorithm>

#include "config/yaml_settings.h"
#include "util/ascii.h"
#include "util/quote.h"
#include "util/read_file.h"

namespace {

// FIFOs, sockets and devices pass too: they end the search, and the read step has to deal with
// them.
bool is_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Empty parts are kept: "a..b" gives "a", "" and "b", and an empty key gives one empty part. The
// views point into `key`, which must outlive them.
std::vector<std::string_view> split_dots(std::string_view key) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  for (;;) {
    size_t j = key.find('.', i);
    if (j == std::string_view::npos) {
      parts.push_back(key.substr(i));
      return parts;
    }
    parts.push_back(key.substr(i, j - i));
    i = j + 1;
  }
}

std::string join_dots(const std::vector<std::string_view>& parts, size_t from, size_t to) {
  std::string s;
  for (size_t k = from; k < to; ++k) {
    if (k > from) s += '.';
    s += parts[k];
  }
  return s;
}

// The value at `parts[from..]` below `map`: the longest run of parts that
// names an entry is tried first; an entry that is null, or that is not a
// mapping while parts remain, lets a shorter run be tried.
const ConfigValue* search(const ConfigMap& map, const std::vector<std::string_view>& parts,
                          size_t from) {
  // For "a.b.c" the names tried are "a.b.c", then "a.b" with "c" searched below it, then "a" with
  // "b.c" below it. A failed search below an entry resumes this loop.
  for (size_t to = parts.size(); to > from; --to) {
    auto it = map.find(join_dots(parts, from, to));
    if (it == map.end()) continue;
    const ConfigValue* found = nullptr;
    if (to == parts.size()) {
      found = &it->second;
    } else if (it->second.type == ConfigValue::Type::Map) {
      found = search(it->second.map, parts, to);
    }
    if (found != nullptr && !found->is_null()) return found;
  }
  return nullptr;
}

}  // namespace

void ConfigReader::AddConfigPath(std::string_view dir) {
  if (dir.empty()) return;
  std::string abs = absolute_dir(dir, cwd_, env_);
  // Compared after cleaning, so two spellings of a directory count as one, at its first position.
  if (std::find(paths_.begin(), paths_.end(), abs) == paths_.end()) paths_.push_back(abs);
}

Result<std::string> ConfigReader::FindConfigFile() const {
  for (const std::string& dir : paths_) {
    for (std::string_view ext : kConfigExtensions) {
      // Cleaning matters for the root directory, where joining gives "//name".
      std::string candidate = clean_path(dir + "/" + name_ + "." + std::string(ext));
      if (is_file(candidate)) return candidate;
    }
    std::string plain = clean_path(dir + "/" + name_);
    if (is_file(plain)) return plain;
  }
  std::string list = "[";
  for (size_t i = 0; i < paths_.size(); ++i) {
    if (i > 0) list += ' ';
    list += paths_[i];
  }
  list += ']';
  return Error{"Config File " + quote(name_) + " Not Found in " + quote(list)};
}

Status ConfigReader::ReadInConfig() {
  Result<std::string> path = FindConfigFile();
  if (!path.ok()) return path.error();
  Result<std::string> content = read_small_file(*path);
  if (!content.ok()) return content.error();
  // Checked after the read, so a missing or unreadable file is reported first. An unset type is
  // accepted.
  if (!type_.empty() && type_ != "yaml" && type_ != "yml" && type_ != "json") {
    return Error{"config type " + quote(type_) + " is not supported"};
  }
  Result<ConfigMap> settings = decode_yaml_settings(*content);
  if (!settings.ok()) return wrap("While parsing config: ", settings.error());
  // Reached only on success; a failed read leaves the earlier settings in place.
  settings_ = std::move(*settings);
  return {};
}

const ConfigValue* ConfigReader::find(std::string_view key) const {
  return search(settings_, split_dots(key), 0);
}

std::string ConfigReader::GetString(std::string_view key) const {
  std::string lkey = ascii::to_lower(key);
  if (automatic_env_) {
    std::string name = ascii::to_upper(env_prefix_.empty() ? lkey : env_prefix_ + "_" + lkey);
    // The replacer runs last, so it sees upper-case text and also changes the prefix.
    if (replacer_ != nullptr) name = replacer_->Replace(name);
    std::optional<std::string> v = env_(name);
    if (v && !v->empty()) return *v;
  }
  const ConfigValue* v = find(lkey);
  return v == nullptr ? "" : config_value_string(*v);
}
