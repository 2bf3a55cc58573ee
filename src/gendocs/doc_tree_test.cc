#include "gendocs/doc_tree.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace gendocs {
namespace {

// The values a usage text lists, as "(trial/official)", or none.
std::vector<std::string> listed_values(std::string_view usage) {
  static const std::regex list(R"(\(([A-Za-z]+(?:/[A-Za-z]+)+)\))");
  std::vector<std::string> values;
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_search(usage.begin(), usage.end(), m, list)) return values;
  std::string text = m[1];
  for (std::size_t start = 0;;) {
    std::size_t slash = text.find('/', start);
    values.push_back(text.substr(start, slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return values;
}

void check_flags(const cli::Command& cmd, int& listing) {
  for (const cli::Flag& f : cmd.flags) {
    std::vector<std::string> want = listed_values(f.usage);
    std::vector<std::string> got(f.values.begin(), f.values.end());
    EXPECT_EQ(got, want) << cmd.path() << " --" << f.name << ": \"" << f.usage << "\"";
    if (!want.empty()) ++listing;
  }
  for (const auto& child : cmd.children) check_flags(*child, listing);
}

// Completion offers a flag's values from its list, so the list and the
// values the help text names must not drift apart.
TEST(DocTree, FlagsCompleteTheValuesTheirHelpLists) {
  DocTree tree;
  int listing = 0;
  check_flags(tree.root(), listing);
  // license create: app, type, periodUnit; license list: type, app, status;
  // license config default get: app.
  EXPECT_EQ(listing, 7);
}

}  // namespace
}  // namespace gendocs
