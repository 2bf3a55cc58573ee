#pragma once
// Ordered text substitutions applied in one pass, e.g. "." -> "_" for
// environment variable names.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class StringReplacer {
 public:
  // Pairs of (old, new). At each position the first pair whose non-empty
  // old text starts there is replaced; replaced text is not scanned again.
  explicit StringReplacer(std::vector<std::pair<std::string, std::string>> pairs)
      : pairs_(std::move(pairs)) {}
  std::string Replace(std::string_view s) const;

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};
