/*
 * Builds the page from a small option table and checks it in two forms: as roff source, where
 * escaping, order and omissions show exactly, and as the text man prints from it. Both tests share
 * kOptions, whose rows cover the awkward formatting cases. The second needs man on the machine and
 * is skipped without it.
 */
#include "gendocs/service_page.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace gendocs {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// As permitd's table holds them: help over several lines, a hyphenated
// name, help that starts with a dot, a hidden option, a short form.
const std::vector<permitd::OptionInfo> kOptions = {
    {"--listen", "ADDR",
     "address to listen on (default 127.0.0.1:20088;\nport 0 picks a free port)", false},
    {"--state", "FILE", "keep the state in FILE", false},
    {"--admin-password-file", "FILE", ".first line: the password", false},
    {"--test-only", "FILE", "for tests", true},
    {"-h, --help", "", "show this help", false},
};

// Formats the page at 80 columns, with stderr merged in so that man's warnings land in the
// returned text and a test can see them. The result is empty if popen fails.
std::string render(const std::string& page) {
  TempDir dir;
  const std::string file = dir / "permitd.1";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before man opens it.
  std::ofstream(file) << page;
  std::string out;
  FILE* p = ::popen(("MANWIDTH=80 man -l --warnings -E UTF-8 '" + file + "' 2>&1").c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

TEST(ServicePage, OptionsInTableOrderAsTyped) {
  std::string page = service_man_page(kOptions, {"1.2.3", "2025-03-01", ""});
  EXPECT_THAT(page,
              HasSubstr(".TH \"PERMITD\" 1 \"2025-03-01\" \"permitd 1.2.3\" \"User Commands\"\n"));
  // The newline inside the --listen help becomes a space, hyphens in names become \-, and \& keeps
  // the leading dot from being read as a roff request.
  EXPECT_THAT(
      page,
      HasSubstr(
          ".TP\n\\fB\\-\\-listen\\fR \\fIADDR\\fR\n"
          "address to listen on (default 127.0.0.1:20088; port 0 picks a free port)\n"
          ".TP\n\\fB\\-\\-state\\fR \\fIFILE\\fR\nkeep the state in FILE\n"
          ".TP\n\\fB\\-\\-admin\\-password\\-file\\fR \\fIFILE\\fR\n\\&.first line: the password\n"
          ".TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nshow this help\n"));
  // Searched in its escaped spelling, since a plain test-only would not match even if the option
  // were printed.
  EXPECT_THAT(page, Not(HasSubstr("test\\-only")));
  EXPECT_THAT(page, Not(HasSubstr("permitd.service")));
  EXPECT_THAT(service_man_page(kOptions, {"1.2.3", "", "/usr/lib/systemd/system/permitd.service"}),
              HasSubstr(".TP\n\\fI/usr/lib/systemd/system/permitd.service\\fR\n"));
}

TEST(ServicePage, RendersCleanlyWithEverySection) {
  if (std::system("command -v man >/dev/null") != 0) GTEST_SKIP() << "man is not installed";
  std::string text = render(service_man_page(
      kOptions, {"1.2.3", "2025-03-01", "/usr/lib/systemd/system/permitd.service"}));
  // man writes its warnings first, before the page's heading line.
  EXPECT_EQ(text.rfind("PERMITD(1)", 0), 0u) << text.substr(0, 400);
  for (const char* heading :
       {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "SIGNALS", "HEALTH AND READINESS",
        "LOG FORMAT", "BACKUP AND RESTORE", "EXIT STATUS", "EXAMPLES", "SEE ALSO"}) {
    EXPECT_THAT(text, HasSubstr("\n" + std::string(heading) + "\n")) << heading;
  }
  EXPECT_THAT(text, HasSubstr("--admin-password-file FILE"));
  EXPECT_THAT(text,
              HasSubstr("permitd --listen 127.0.0.1:20088 --state ~/.local/state/permitd.db"));
  // The backslash that continues the shell line must survive roff, which uses it as its own escape
  // character.
  EXPECT_THAT(text, HasSubstr("--admin-name admin \\\n"));
}

}  // namespace
}  // namespace gendocs
