// license.conf is read from the working directory's config folder, so its
// content is outside input: finding, decoding and looking it up must never
// crash, and lookups must ignore the case of keys.
//
// The input is the file's content, then optionally a NUL byte and a key to
// look up besides api.grpc_m. The file is written to a private directory on
// a memory file system, once per input.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/base_conf.h"
#include "fuzz_check.h"

namespace {

std::string g_dir;
std::string g_file;

void remove_dir() {
  ::unlink(g_file.c_str());
  ::rmdir(g_dir.c_str());
}

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

void write_all(const std::string& path, std::string_view content) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FUZZ_CHECK(fd >= 0, "cannot create the configuration file");
  size_t off = 0;
  while (off < content.size()) {
    ssize_t n = ::write(fd, content.data() + off, content.size() - off);
    FUZZ_CHECK(n > 0, "cannot write the configuration file");
    off += static_cast<size_t>(n);
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string tmpl = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
  tmpl += "/permitctl-fuzz-conf-XXXXXX";
  FUZZ_CHECK(::mkdtemp(tmpl.data()) != nullptr, "cannot create a temporary directory");
  g_dir = tmpl;
  g_file = g_dir + "/license.conf";
  std::atexit(remove_dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzz_text(data, size);
  std::string_view content = input;
  std::string_view key = "api.grpc_m";
  if (size_t nul = input.find('\0'); nul != std::string_view::npos) {
    content = input.substr(0, nul);
    key = input.substr(nul + 1);
  }
  write_all(g_file, content);

  BaseConf conf;
  conf.ConfigName = "license.conf";
  conf.ConfigType = FileTypeYAML;
  conf.ConfigPath = {g_dir};
  Status st = conf.Init();
  FUZZ_CHECK(conf.v != nullptr, "no reader after Init");
  if (!st.ok()) {
    // The file is there, so the only failure is that it does not decode.
    FUZZ_CHECK(
        st.message().rfind("fatal error reading config file: While parsing config: ", 0) == 0,
        st.message().c_str());
    FUZZ_CHECK(conf.GetString("api.grpc_m").empty(), "a value from a file that did not decode");
    return 0;
  }
  std::string address = conf.GetString("api.grpc_m");
  FUZZ_CHECK(address == conf.GetString("API.GRPC_M"), "lookup of api.grpc_m depends on case");
  std::string value = conf.GetString(key);
  FUZZ_CHECK(value == conf.GetString(upper_ascii(key)), "lookup depends on the case of the key");
  return 0;
}
