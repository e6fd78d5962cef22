/*
 * Checks that a format job refuses to hand out text whose code differs from the input, and that
 * the unified diff of two texts is right. The afterFormat hook, or a direct edit of an unchecked
 * outcome, damages the formatted bytes before the comparison, since a correct formatter would
 * never trigger the refusal. Setting fast skips that comparison, and Checked makes up for it
 * afterwards. The diff tests compare one known text, then test random inputs against a plain table
 * of longest common subsequences.
 */
#include "format_job.h"

#include <gtest/gtest.h>

#include <random>

#include "kovrel/line_index.h"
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
    // rfind with position 0 matches only at the very start, so this tests the beginning of the
    // message; the rest may vary.
    EXPECT_EQ(outcome.error.message.rfind(fault.message, 0), 0U) << outcome.error.message;
    EXPECT_NE(outcome.error.message.find("please report it at "), std::string::npos);
    EXPECT_EQ(outcome.error.message.find("--fast"), std::string::npos);
    EXPECT_TRUE(outcome.output.empty());
  }

  // Reuses the hook of the last round, which turns g( into h(. The damage refused above now passes
  // as Changed, because fast leaves out the comparison.
  settings.fast = true;
  FormatJob fast(settings, nullptr);
  fast.afterFormat = job.afterFormat;
  EXPECT_EQ(fast.Format(script).kind, Outcome::Changed);
}

// A run without the check, checked afterwards, gives what a run with the
// check gives: the same output, or the same refusal where its output was
// changed; with a byte-order mark in front too.
TEST(FormatJobTest, AnUncheckedOutcomeIsCheckedAsARunChecksIt) {
  const std::string script =
      "function f takes nothing returns nothing\ncall g(\"x\") // a-b\nendfunction\n";
  const struct {
    const char* name;
    std::string bytes;
    const char* from;  // changed in the unchecked output, where not null
    const char* to;
  } cases[] = {
      {"as formatted", script, nullptr, nullptr},
      {"formatted already", "call g()\n\n\n//Code indented using Morvane's Kovrel\n", nullptr,
       nullptr},
      {"a string changed", script, "\"x\"", "\"y\""},
      {"a comment changed", script, "a-b", "a - b"},
      {"a byte-order mark, the code changed", "\xEF\xBB\xBF" + script, "g(", "h("},
      {"a byte-order mark, as formatted", "\xEF\xBB\xBF" + script, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    JobSettings settings;
    // The yardstick: the same bytes through a job that checks as it goes.
    const Outcome checked = FormatJob(settings, nullptr).Format(c.bytes);
    settings.fast = true;
    FormatJob fast(settings, nullptr);
    Outcome unchecked = fast.Format(c.bytes);
    if (c.from != nullptr) {
      // The output is a list of pieces; these short scripts have the text to be changed in the
      // first one.
      std::string& piece = unchecked.output.front();
      piece.replace(piece.find(c.from), std::string_view(c.from).size(), c.to);
    }
    settings.fast = false;
    const Outcome outcome = FormatJob(settings, nullptr).Checked(c.bytes, std::move(unchecked));
    if (c.from == nullptr) {
      EXPECT_EQ(outcome.kind, checked.kind) << c.name;
      // Joined first, so that only the text counts and not how it was cut into pieces.
      EXPECT_EQ(Joined(outcome.output), Joined(checked.output)) << c.name;
    } else {
      EXPECT_EQ(outcome.kind, Outcome::Failed) << c.name;
      EXPECT_TRUE(outcome.output.empty()) << c.name;
      EXPECT_EQ(outcome.error.message.rfind("formatting would change ", 0), 0U)
          << c.name << ": " << outcome.error.message;
    }
  }
}

// CR line ends would end a "//" comment at a CR inside it: named, not
// taken for a bug; a file with no such comment takes them.
TEST(FormatJobTest, CrLineEndsThatWouldEndACommentAreNamed) {
  JobSettings settings;
  settings.eol = Eol::Cr;
  FormatJob job(settings, nullptr);
  // With CR as the line end, the CR inside "// a\rb" would end the comment and turn b into code.
  // The message names the line and does not ask for a report.
  Outcome outcome = job.Format("call g()\ncall f() // a\rb\ncall h()\n");
  EXPECT_EQ(outcome.kind, Outcome::Failed);
  EXPECT_EQ(outcome.error.message.rfind("line 2 holds a \"//\" comment with a CR in it", 0), 0U)
      << outcome.error.message;
  EXPECT_EQ(outcome.error.message.find("bug"), std::string::npos);
  // Here the LF ends the comment before the CR comes, so CR line ends can be written.
  outcome = job.Format("call f() // a\ncall h()\r");
  EXPECT_EQ(outcome.kind, Outcome::Changed) << outcome.error.message;
}

TEST(UnifiedDiffTest, WritesHunksLikeDiffU) {
  const std::string before = "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\n";
  const std::string after = "a\nB\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm";
  EXPECT_EQ(UnifiedDiff(EditorLines(before), EditorLines(after), "x.j", "x.j (formatted)"),
            "--- x.j\n+++ x.j (formatted)\n"
            "@@ -1,5 +1,5 @@\n a\n-b\n+B\n c\n d\n e\n"
            "@@ -10,4 +10,4 @@\n j\n k\n l\n-m\n+m\n\\ No newline at end of file\n");
  EXPECT_EQ(UnifiedDiff(EditorLines(before), EditorLines(before), "x", "y"), "");
  // An empty side is written as 0,0, and a count of 1 is left out, hence "+1".
  EXPECT_EQ(UnifiedDiff({}, EditorLines("a\n"), "x", "y"), "--- x\n+++ y\n@@ -0,0 +1 @@\n+a\n");
}

TEST(UnifiedDiffTest, LineChangesKeepTheLongestCommonLines) {
  // Small random texts over few distinct lines (many repeats, some lines
  // on one side only): the changes rebuild the second text, and the lines
  // they keep are as many as the longest common subsequence has.
  std::mt19937 random(7);
  const std::vector<std::string> pool = {"a\n", "b\n", "c\n", "d\n", "e\n", "f\n"};
  for (int round = 0; round < 500; ++round) {
    std::vector<std::string> one(random() % 12);
    std::vector<std::string> two(random() % 12);
    // The first text draws from a to d, the second from c to f, so only c and d can be common.
    // Either text may be empty, the longest has 11 lines.
    for (auto& line : one) line = pool[random() % 4];
    for (auto& line : two) line = pool[2 + random() % 4];
    // Views into one and two, which must stay unchanged while these are in use.
    const std::vector<std::string_view> a(one.begin(), one.end());
    const std::vector<std::string_view> b(two.begin(), two.end());

    // lcs[i][j] is the length of the longest common subsequence of a from i on and b from j on. It
    // is filled from the end, so lcs[0][0] holds the answer for both whole texts; the extra row
    // and column of zeros stand for an empty rest.
    std::vector<std::vector<size_t>> lcs(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
    for (size_t i = a.size(); i-- > 0;)
      for (size_t j = b.size(); j-- > 0;)
        lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);

    std::vector<std::string_view> rebuilt;
    size_t kept = 0;
    size_t at = 0;
    for (const LineChange& change : LineChanges(a, b)) {
      // Changes must come in order and must not overlap, or lines of a would be used twice.
      ASSERT_GE(change.before, at);
      // Whatever lies between two changes is taken over from a and counted as kept.
      for (; at < change.before; ++at, ++kept) rebuilt.push_back(a[at]);
      for (size_t k = 0; k < change.afterCount; ++k) rebuilt.push_back(b[change.after + k]);
      at = change.before + change.beforeCount;
    }
    for (; at < a.size(); ++at, ++kept) rebuilt.push_back(a[at]);
    EXPECT_EQ(rebuilt, b) << "round " << round;
    EXPECT_EQ(kept, lcs[0][0]) << "round " << round;
  }
}

}  // namespace
}  // namespace kovrel::cli
