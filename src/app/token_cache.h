#pragma once
// The login kept between runs: the token pair of the configuration record
// and the file it is cached in. The rpc layer gets what an authenticated
// client needs of it (the access token, and what to do when the service
// refuses it), the commands the one thing they do with it (forget it).

#include <string>

#include "config/file.h"
#include "rpc/client.h"
#include "util/io.h"
#include "util/result.h"

class TokenCache {
 public:
  // `file` and `out` (standard output) must outlive the cache and every
  // client built with its credentials.
  TokenCache(File& file, std::string path, Output& out)
      : file_(file), path_(std::move(path)), out_(out) {}

  // Empties the token pair and rewrites the cache file.
  Status forget() const;

  // The cached access token at each call; when the service refuses it, the
  // pair is forgotten, so that the next run asks for a login, and a cache
  // that cannot be rewritten is reported on standard output
  // ("failed to write to conf file: ...").
  rpc::Credentials credentials() const;

 private:
  File& file_;
  std::string path_;
  Output& out_;
};
