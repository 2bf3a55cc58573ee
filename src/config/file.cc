/*
 * Builds the File record from two sources and writes its token half back. GetConfig reads the
 * token cache, then loads the configuration through BaseConf, and tolerates the absence of either
 * file but no other failure.
 */
#include "config/file.h"

#include <cerrno>

#include "config/base_conf.h"
#include "config/secret_file.h"
#include "config/token_json.h"
#include "util/read_file.h"

void File::SetToken(std::string accessToken, std::string refreshToken) {
  Token.AccessToken = std::move(accessToken);
  Token.RefreshToken = std::move(refreshToken);
}

Status File::WriteToConf(const std::string& token_path) const {
  return write_secret_file(token_path, encode_token_json(Token));
}

Result<File> GetConfig(const std::string& token_path, const std::vector<std::string>& config_dirs) {
  BaseConf conf;
  conf.ConfigName = "license.conf";
  conf.ConfigType = FileTypeYAML;
  conf.ConfigPath = config_dirs;

  // The token cache comes first, so that a bad one is reported even when
  // the configuration file is bad too.
  std::string content;
  int err = 0;
  Result<std::string> read = read_small_file(token_path, &err);
  if (read.ok()) {
    content = std::move(*read);
  } else if (err != ENOENT) {
    // Only ENOENT counts as an empty cache.
    return read.error();
  }
  tokenSet tokens;
  // A zero-byte cache skips the decoder and leaves both tokens empty.
  if (!content.empty()) {
    Result<tokenSet> decoded = decode_token_json(content);
    if (!decoded.ok()) return decoded.error();
    tokens = std::move(*decoded);
  }

  if (Status st = conf.Init(); !st.ok()) {
    // Absence is recognized by the message text alone, so these words must stay in step with
    // ConfigReader::FindConfigFile. Lookups then give an empty address.
    const std::string& m = st.message();
    bool missing =
        m.find("Config File") != std::string::npos && m.find("Not Found") != std::string::npos;
    if (!missing) return st.error();
  }

  File file;
  file.ManagementUrl = conf.GetString("api.grpc_m");
  file.Token = std::move(tokens);
  return file;
}
