/*
 * Both ways of dropping the login go through forget(), which empties the pair in memory before it
 * writes the file.
 */
#include "app/token_cache.h"

Status TokenCache::forget() const {
  file_.SetToken("", "");
  return file_.WriteToConf(path_);
}

rpc::Credentials TokenCache::credentials() const {
  return {[this] { return file_.Token.AccessToken; },
          [this] {
            if (Status st = forget(); !st.ok()) {
              out_.write("failed to write to conf file: " + st.message() + "\n");
            }
          }};
}
