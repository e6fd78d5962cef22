#include <gtest/gtest.h>

#include "kovrel/formatter.h"
#include "test_support.h"

namespace kovrel {
namespace {

using test::Show;
using test::ToUtf8;

class RecordingSink : public ProgressSink {
 public:
  void Report(int percent) override { reports.push_back(percent); }
  std::vector<int> reports;
};

// A window run's output.
Text WindowRun(TextView input, const FormatOptions& options, TextView apostrophe,
               ProgressSink* progress) {
  FormatterState state;
  return state.Run(input, options, apostrophe, progress).output;
}

const Text kSignature = u"//Code indented using Morvane's Kovrel";
const Text kDownload = Text(u"//Download the newest version and report bugs at ") + SiteAddress;
const Text kBlock = u"\r\n\r\n" + kSignature + u"\r\n" + kDownload + u"\r\n";

TEST(RunTest, EmptyInputGivesOnlyTheBlockAndNoProgress) {
  RecordingSink sink;
  EXPECT_EQ(WindowRun(u"", {}, u"'", &sink), kBlock);
  EXPECT_TRUE(sink.reports.empty());
}

TEST(RunTest, SignatureUsesTheGivenApostrophe) {
  const Text out = WindowRun(u"x", {}, u"\u2019", nullptr);
  EXPECT_NE(out.find(u"Morvane\u2019s Kovrel"), Text::npos);
}

TEST(RunTest, OutputFedBackHasExactlyOneSignatureBlock) {
  const Text once =
      WindowRun(u"function f takes nothing returns nothing\r\nendfunction", {}, u"'", nullptr);
  const Text twice = WindowRun(once, {}, u"'", nullptr);
  EXPECT_EQ(twice, once);
  EXPECT_EQ(once, u"function f takes nothing returns nothing\r\nendfunction\r\n" + kBlock);
}

// Only a whole line that reads as a signature line goes, letter case and
// blanks aside; the text anywhere else is the writer's.
TEST(RunTest, OnlyWholeSignatureLinesGo) {
  const Text input =
      u"call a() // x //code INDENTED using morvane's kovrel tail\n"
      u"  //CODE indented using Morvane's Kovrel  \n"
      u"set s = \"//Code indented using Morvane's Kovrel\"\n"
      u"/*\n"
      u"//Code indented using Morvane's Kovrel\n"
      u"*/\n"
      u"set s = \"\n"
      u"//Code indented using Morvane's Kovrel\n"
      u"\"";
  EXPECT_EQ(WindowRun(input, {false, false, true}, u"'", nullptr),
            u"call a() // x //code INDENTED using morvane's kovrel tail\r\n"
            u"\r\n"
            u"set s = \"//Code indented using Morvane's Kovrel\"\r\n"
            u"/*\r\n"
            u"//Code indented using Morvane's Kovrel\r\n"
            u"*/\r\n"
            u"set s = \"\n"
            u"//Code indented using Morvane's Kovrel\n"
            u"\"\r\n" +
                kBlock);
}

// A string or block comment left open at the end would take the block in.
TEST(RunTest, NoBlockAfterAStringOrCommentLeftOpen) {
  for (const Text& input : {Text(u"set s = \"abc  \n  "), Text(u"x\n/* abc\n")}) {
    const Text once = WindowRun(input, {}, u"'", nullptr);
    EXPECT_EQ(once.find(u"//Code indented"), Text::npos) << test::ToUtf8(once);
    EXPECT_EQ(WindowRun(once, {}, u"'", nullptr), once);
  }
}

TEST(RunTest, TrimsBlankLinesAndBlanksAtBothEnds) {
  // Comment lines keep their own blanks, so only the trim reaches them.
  const Text input = u"\r\n  \t\r\n   // a   \r\n\r\n  // b  \r\n \r\n\t\r\n";
  EXPECT_EQ(WindowRun(input, {}, u"'", nullptr), u"// a   \r\n\r\n  // b\r\n" + kBlock);
}

TEST(RunTest, LoneLineEndsComeBackAsCrLfAndSoDoesTheRecoveredInput) {
  FormatterState state;
  const Text out = state.Run(u"a\rb\nc", {false, false, true}, u"'", nullptr).output;
  EXPECT_EQ(out, u"a\r\nb\r\nc\r\n" + kBlock);
  EXPECT_EQ(state.RecoverText(), u"a\r\nb\r\nc\r\n");
}

TEST(RunTest, ZincIsChosenOnlyByTheExactMarkerLine) {
  // Zinc moves the brace off 'x {'; the keyword indenter indents the line
  // inside the function instead.
  const struct {
    Text marker;
    bool zinc;
  } cases[] = {
      {u"//! zinc", true},  {u"   //! zinc  ", true}, {u"//!zinc", false},
      {u"//! ZINC", false}, {u"//! zinc.", false},    {u"// ! zinc", false},
  };
  for (const auto& c : cases) {
    const std::vector<Text> out =
        test::FormatLines({c.marker, u"function f takes nothing returns nothing", u"x {", u"}"});
    ASSERT_GE(out.size(), 3U) << Show(out);
    EXPECT_EQ(out[2], c.zinc ? u"x" : u"    x {") << ToUtf8(c.marker) << "\n" << Show(out);
  }
}

TEST(RunTest, ProgressIsReportedAfterEveryLineAndTruncated) {
  RecordingSink sink;
  WindowRun(u"a\nb\nc", {}, u"'", &sink);
  EXPECT_EQ(sink.reports, (std::vector<int>{33, 66, 100}));

  // 29 / 100 * 100 is 28.999... in double arithmetic.
  Text hundred;
  for (int i = 0; i < 100; ++i) hundred += u"x\n";
  sink.reports.clear();
  WindowRun(hundred, {}, u"'", &sink);
  ASSERT_EQ(sink.reports.size(), 100U);
  EXPECT_EQ(sink.reports[28], 28);
  EXPECT_EQ(sink.reports[49], 50);
  EXPECT_EQ(sink.reports.back(), 100);
}

TEST(RunTest, ZincProgressCountsTheSplitLines) {
  RecordingSink sink;
  WindowRun(u"//! zinc\nx { y; }", {}, u"'", &sink);
  // Split into '//! zinc', 'x', '{', 'y;', '}'.
  EXPECT_EQ(sink.reports, (std::vector<int>{20, 40, 60, 80, 100}));
}

}  // namespace
}  // namespace kovrel
