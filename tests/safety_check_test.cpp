/*
 * Checks the guard that keeps formatting from altering code, and the diff text that shows what
 * formatting did. FirstCodeChange compares two texts directly; FormatJob is then run on a small
 * script, with its afterFormat hook damaging the output to make that comparison fail. UnifiedDiff
 * is tested on its own, on lines cut by SplitByteLines.
 */
#include <gtest/gtest.h>

#include "code_tokens.h"
#include "codec.h"
#include "format_job.h"
#include "unified_diff.h"

namespace kovrel::cli {
namespace {

TEST(SafetyCheckTest, FindsTheFirstLineWhereCodeChanges) {
  const struct {
    const char* name;
    Text before, after;
    // Counted from 1 in before: code lost at the end gives 3 although after has two lines. A
    // string over several lines counts where it opens, so a blank changed on its second line gives
    // 1.
    std::optional<size_t> line;
  } cases[] = {
      {"white space only", u"set x=1+2\r\nif(a)then", u"  set x = 1 + 2\n\nif (a) then\n",
       std::nullopt},
      {"comments ignored", u"x // a+b\n/* c\nd */y", u"x // a + b\n /* c d */ y", std::nullopt},
      {"string contents count", u"a\ncall f(\"a b\")", u"a\ncall f(\"a  b\")", 2},
      {"letter case counts", u"call StunTargetIF(u)", u"call StunTargetif (u)", 1},
      {"two-character operators stay whole", u"a\nb\nif a==b then", u"a\nb\nif a = = b then", 3},
      {"rawcodes count", u"set c = '='", u"set c = ' = '", 1},
      {"strings over several lines", u"s = \"a\n  b\"\nx", u"s = \"a\n b\"\nx", 1},
      {"code lost at the end", u"a\nb\nc", u"a\nb", 3},
      {"code added", u"a", u"a b", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(FirstCodeChange(c.before, c.after), c.line) << c.name;
}

TEST(SafetyCheckTest, FormatJobRefusesOutputWhoseCodeChanged) {
  std::string error;
  auto codec = Codec::Open("", error);
  JobSettings settings;
  FormatJob job(settings, *codec);
  const std::string script =
      "function f takes nothing returns nothing\ncall g(\"x\")\nendfunction\n";

  Outcome outcome = job.Format(script);
  EXPECT_EQ(outcome.kind, Outcome::Changed);

  job.afterFormat = [](std::string& bytes) { bytes.replace(bytes.find("\"x\""), 3, "\"y\""); };
  outcome = job.Format(script);
  EXPECT_EQ(outcome.kind, Outcome::Failed);
  EXPECT_NE(outcome.problem.find("line 2"), std::string::npos) << outcome.problem;
  EXPECT_TRUE(outcome.output.empty());

  // With fast set, the same damaged output comes back as Changed instead of Failed.
  settings.fast = true;
  FormatJob fast(settings, *codec);
  fast.afterFormat = job.afterFormat;
  EXPECT_EQ(fast.Format(script).kind, Outcome::Changed);
}

TEST(UnifiedDiffTest, WritesHunksLikeDiffU) {
  const std::string before = "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\n";
  const std::string after = "a\nB\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm";
  EXPECT_EQ(UnifiedDiff(SplitByteLines(before), SplitByteLines(after), "x.j", "x.j (formatted)"),
            "--- x.j\n+++ x.j (formatted)\n"
            "@@ -1,5 +1,5 @@\n a\n-b\n+B\n c\n d\n e\n"
            "@@ -10,4 +10,4 @@\n j\n k\n l\n-m\n+m\n\\ No newline at end of file\n");
  EXPECT_EQ(UnifiedDiff(SplitByteLines(before), SplitByteLines(before), "x", "y"), "");
  EXPECT_EQ(UnifiedDiff({}, SplitByteLines("a\n"), "x", "y"), "--- x\n+++ y\n@@ -0,0 +1 @@\n+a\n");
}

}  // namespace
}  // namespace kovrel::cli
