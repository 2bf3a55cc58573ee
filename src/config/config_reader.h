#pragma once
// The configuration reader: finds a named file in a list of directories,
// decodes it and answers dotted-key lookups as strings, ignoring the case
// of keys.

#include <string>
#include <string_view>
#include <vector>

#include "config/config_path.h"
#include "config/config_value.h"
#include "config/string_replacer.h"
#include "util/result.h"

// The extensions tried after the configuration name, in order; the name
// with nothing added is tried last.
inline constexpr std::string_view kConfigExtensions[] = {"json",       "toml",   "yaml", "yml",
                                                         "properties", "props",  "prop", "hcl",
                                                         "tfvars",     "dotenv", "env",  "ini"};

class ConfigReader {
 public:
  // Relative search directories are taken against `cwd`; `env` expands
  // variables in them and serves the environment lookups.
  ConfigReader(std::string cwd, EnvLookup env) : cwd_(std::move(cwd)), env_(std::move(env)) {}

  void SetConfigName(std::string name) { name_ = std::move(name); }
  // "yaml", "yml" or "json" (decoded as YAML, of which JSON is a subset);
  // the content is decoded as this type whatever the found file is named.
  void SetConfigType(std::string type) { type_ = std::move(type); }
  // Adds `dir` expanded, absolute and cleaned, unless it is empty or
  // already in the list.
  void AddConfigPath(std::string_view dir);
  const std::vector<std::string>& ConfigPaths() const { return paths_; }

  // The first candidate, directory by directory, whose status (following
  // symbolic links) can be had and is not a directory; otherwise
  // "Config File %q Not Found in %q".
  Result<std::string> FindConfigFile() const;
  // Finds, reads and decodes the file. A read failure gives the system's
  // message, a decoding failure "While parsing config: <message>".
  Status ReadInConfig();
  const ConfigMap& AllSettings() const { return settings_; }

  // With this on, a lookup first tries the environment variable named after
  // the key in upper case (prefix and "_" in front when a prefix is set),
  // after the replacer's substitutions, when it is set and not empty.
  void AutomaticEnv() { automatic_env_ = true; }
  void SetEnvPrefix(std::string prefix) { env_prefix_ = std::move(prefix); }
  void SetEnvKeyReplacer(const StringReplacer* r) { replacer_ = r; }

  // The value at the dotted `key`, case ignored, trying the longest run of
  // leading parts as one name first; "" for a missing key, null, list or
  // mapping.
  std::string GetString(std::string_view key) const;

 private:
  const ConfigValue* find(std::string_view key) const;

  std::string cwd_;
  EnvLookup env_;
  std::string name_;
  std::string type_;
  std::vector<std::string> paths_;
  ConfigMap settings_;
  bool automatic_env_ = false;
  std::string env_prefix_;
  const StringReplacer* replacer_ = nullptr;
};
