#include "format_job.h"

#include <gtest/gtest.h>

#include "unified_diff.h"

namespace kovrel::cli {
namespace {

TEST(FormatJobTest, RefusesOutputWhoseCodeChanged) {
  JobSettings settings;
  FormatJob job(settings, nullptr);
  const std::string script =
      "function f takes nothing returns nothing\ncall g(\"x\") // a-b\nendfunction\n";

  Outcome outcome = job.Format(script);
  EXPECT_EQ(outcome.kind, Outcome::Changed);

  const struct {
    const char* from;
    const char* to;
    const char* message;
  } faults[] = {
      {"\"x\"", "\"y\"", "formatting would change a string at line 2, so nothing was written"},
      {"a-b", "a - b", "formatting would change a comment at line 2, so nothing was written"},
      {"g(", "h(", "formatting would change the code at line 2, so nothing was written"},
  };
  for (const auto& fault : faults) {
    job.afterFormat = [&](std::string& bytes) {
      bytes.replace(bytes.find(fault.from), std::string_view(fault.from).size(), fault.to);
    };
    outcome = job.Format(script);
    EXPECT_EQ(outcome.kind, Outcome::Failed);
    EXPECT_EQ(outcome.error.message.rfind(fault.message, 0), 0U) << outcome.error.message;
    EXPECT_NE(outcome.error.message.find("please report it at "), std::string::npos);
    EXPECT_EQ(outcome.error.message.find("--fast"), std::string::npos);
    EXPECT_TRUE(outcome.output.empty());
  }

  settings.fast = true;
  FormatJob fast(settings, nullptr);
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
