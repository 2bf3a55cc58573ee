#pragma once
// A reusable configuration-file loader: validates its settings, finds the
// file in a list of directories, decodes it and answers lookups by dotted
// key.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_reader.h"
#include "config/config_value.h"
#include "config/string_replacer.h"
#include "util/result.h"

enum FileType : std::int64_t {
  FileTypeYAML = 0,
  FileTypeJSON = 1,
  FileTypeTOML = 2,
};

// "yaml", "json", "toml", or "" for any other value.
std::string String(FileType t);

inline const Error ErrConfigFileNameNotFound{"config file name not found"};
inline const Error ErrConfigFilePathNotFound{"config file path not found"};
inline const Error ErrConfigFileTypeNotSupported{"config file type not supported"};

// A change of the configuration file on disk; this program never watches
// for one.
struct FileChangeEvent {
  std::string name;
};
struct ConfigTimer;

struct BaseConf {
  // Set by the user before Init.
  std::string ConfigName;  // without any extension the reader adds
  FileType ConfigType = FileTypeYAML;
  std::vector<std::string> ConfigPath;  // searched in this order
  std::string EnvPrefix;
  bool EnvAutomatic = false;
  const StringReplacer* EnvKeyReplacer = nullptr;

  // Internal. `v` exists after Init, whatever Init gave back.
  std::shared_ptr<ConfigReader> v;
  ConfigMap config;
  std::function<void(const FileChangeEvent&)> onConfigChange;
  ConfigMap setKeys;
  ConfigTimer* timer = nullptr;

  // The validation step of Init: the name, then the type, then the paths.
  Status check() const;
  // Validates, finds, reads and decodes the file. Relative directories are
  // taken against the current working directory; "$NAME" and "${NAME}" in
  // them are replaced from the environment.
  Status Init();
  // The value at `key` as a string; "" when there is none or before Init.
  std::string GetString(std::string_view key) const;
};
