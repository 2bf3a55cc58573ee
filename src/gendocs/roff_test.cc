/*
 * Pins the escaping functions to their exact roff output, from single lines and quoted arguments
 * to paragraphs and literal blocks. Where cases sit in a table, EXPECT lets the later ones run
 * after a mismatch and prints the input or the case name with it.
 */
#include "gendocs/roff.h"

#include <gtest/gtest.h>

namespace gendocs {
namespace {

TEST(RoffText, EscapesWhatRoffWouldInterpret) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"plain words", "plain words"},
      {"--pageSize", "\\-\\-pageSize"},
      {"C:\\dir", "C:\\(rsdir"},
      {"\\fBbold", "\\(rsfBbold"},  // no font change sneaks in
      {".TH x", "\\&.TH x"},
      {"'br", "\\&'br"},
      {"a.b 'c'", "a.b 'c'"},  // only a leading dot or quote is a request
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(roff_text(c.in), c.want) << c.in;
}

TEST(RoffArg, QuotesAndEscapesQuotes) {
  EXPECT_EQ(roff_arg("say \"hi\" -now"), "\"say \\(dqhi\\(dq \\-now\"");
  // Empty text still yields a pair of quotes, so a macro gets an empty argument rather than none.
  EXPECT_EQ(roff_arg(""), "\"\"");
}

TEST(RoffProse, ParagraphsAndIndentedCommands) {
  struct Case {
    const char* name;
    const char* in;
    const char* want;
  } cases[] = {
      {"one line", "Get info", "Get info\n"},
      {"trailing space dropped", "Get info\n\n  \n", "Get info\n"},
      {"blank lines make one gap", "a\n\n\nb", "a\n.sp\nb\n"},
      {"leading blank line adds no gap", "\na", "a\n"},
      {"line that looks like a request", ".hidden\n'x", "\\&.hidden\n\\&'x\n"},
      {"indented lines are literal", "Load it:\n\n\tsource <(p | tail -n +2)\n\t.x\n\nThen more.",
       "Load it:\n.sp\n.RS 4\n.nf\nsource <(p | tail \\-n +2)\n\\&.x\n.fi\n.RE\n.sp\nThen more.\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(roff_prose(c.in), c.want) << c.name;
}

TEST(RoffLiteral, KeepsLinesAndInnerBlanks) {
  // The blanks keep the dot of `.indented` off the first column, so it needs no `\&`, and the
  // closing newline adds no empty line to the block.
  EXPECT_EQ(roff_literal("permitctl user list  --page 1\n  .indented\n"),
            ".RS 4\n.nf\npermitctl user list  \\-\\-page 1\n  .indented\n.fi\n.RE\n");
}

}  // namespace
}  // namespace gendocs
