#pragma once
// The export file name's cases, kept once: export_file_test checks the names
// against them, and the fuzz seed writer (fuzz/write_seeds.cc) starts the
// name's fuzzing from the suggested paths and keys.

#include <string>
#include <vector>

namespace test_cases {

// The path the service suggests, the --key value, and the name written.
struct ExportNameCase {
  std::string file_path;
  std::string key;
  std::string name;
};

inline std::vector<ExportNameCase> export_name_cases() {
  return {
      {"", "K1", "license_K1.key"},
      {"", "", "license_.key"},
      {"lic.key", "K1", "lic.key"},
      {"/var/lib/exports/2025/lic.key", "K1", "lic.key"},
      {"../../etc/passwd", "K1", "passwd"},
      {"exports/", "K1", "license_K1.key"},
      {"/", "K1", "license_K1.key"},
      {"..", "K1", "license_K1.key"},
      {".", "K1", "license_K1.key"},
      {"/srv/..", "K1", "license_K1.key"},
      {"a/.", "K1", "license_K1.key"},
      {"...", "K1", "license_K1.key"},
      {".hidden", "K1", "license_K1.key"},
      {"../../../home/op/.bashrc", "K1", "license_K1.key"},
      {".hidden/lic.key", "K1", "lic.key"},
      {"lic.key.", "K1", "lic.key."},
      {" .key", "K1", " .key"},
      {" ", "K1", " "},
      {"a\\b.key", "K1", "a\\b.key"},
      // Control characters: C0 (tab and newline too), DEL, C1; not their neighbours.
      {"lic\x1b]0;x\x07.key", "K1", "license_K1.key"},
      {"lic\t.key", "K1", "license_K1.key"},
      {"lic\n.key", "K1", "license_K1.key"},
      {"lic\r", "K1", "license_K1.key"},
      {std::string("lic\0.key", 8), "K1", "license_K1.key"},
      {"\x01", "K1", "license_K1.key"},
      {"\x1f", "K1", "license_K1.key"},
      {"lic\x7f", "K1", "license_K1.key"},
      {"lic\xc2\x80", "K1", "license_K1.key"},
      {"lic\xc2\x9b"
       "2J",
       "K1", "license_K1.key"},
      {"lic\xc2\x9f", "K1", "license_K1.key"},
      {"lic\xc2\xa0.key", "K1", "lic\xc2\xa0.key"},
      {"lic\xc2", "K1", "lic\xc2"},
      // A lone byte 80..9F is the 8-bit form of a C1 control.
      {"\x9b", "K1", "license_K1.key"},
      {"lic\xe6\x97\x9b", "K1", "lic\xe6\x97\x9b"},
      {"caf\xc3\xa9 ~.key", "K1", "caf\xc3\xa9 ~.key"},
  };
}

}  // namespace test_cases
