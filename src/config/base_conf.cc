/*
 * Turns the caller's fields in a BaseConf into a loaded ConfigReader. Init hands over the name,
 * the type and the directories in ConfigPath order, has the file read, and copies the decoded
 * settings into `config`. Environment lookups are switched on last, so `config` holds file values
 * only, while GetString asks the reader anew at each call.
 */
#include "config/base_conf.h"

#include <unistd.h>

#include <cerrno>

std::string String(FileType t) {
  switch (t) {
    case FileTypeYAML: return "yaml";
    case FileTypeJSON: return "json";
    case FileTypeTOML: return "toml";
  }
  return "";
}

namespace {

std::string current_dir() {
  std::string buf(4096, '\0');
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) return std::string(buf.c_str());
    if (errno != ERANGE) return "";
    // ERANGE means the path did not fit, so 4096 bytes become 8192 and so on.
    buf.resize(buf.size() * 2);
  }
}

}  // namespace

Status BaseConf::check() const {
  if (ConfigName.empty()) return ErrConfigFileNameNotFound;
  if (ConfigType != FileTypeYAML && ConfigType != FileTypeJSON && ConfigType != FileTypeTOML) {
    return ErrConfigFileTypeNotSupported;
  }
  if (ConfigPath.empty()) return ErrConfigFilePathNotFound;
  return {};
}

Status BaseConf::Init() {
  // A fresh reader each time, so a second Init inherits no directories or settings.
  v = std::make_shared<ConfigReader>(current_dir(), process_env);
  if (Status st = check(); !st.ok()) return st;
  v->SetConfigName(ConfigName);
  std::string type = String(ConfigType);
  if (type.empty()) return ErrConfigFileTypeNotSupported;
  v->SetConfigType(type);
  for (const std::string& dir : ConfigPath) v->AddConfigPath(dir);
  if (Status st = v->ReadInConfig(); !st.ok()) {
    return wrap("fatal error reading config file: ", st.error());
  }
  config = v->AllSettings();
  if (EnvAutomatic) {
    v->AutomaticEnv();
    if (!EnvPrefix.empty()) v->SetEnvPrefix(EnvPrefix);
    if (EnvKeyReplacer != nullptr) v->SetEnvKeyReplacer(EnvKeyReplacer);
  }
  setKeys = ConfigMap{};
  return {};
}

std::string BaseConf::GetString(std::string_view key) const {
  return v == nullptr ? "" : v->GetString(key);
}
