#include <gtest/gtest.h>

#include "kovrel/formatter.h"
#include "test_support.h"

namespace kovrel {
namespace {

using test::SharedState;
using test::Show;
using test::ToUtf8;

class RecordingSink : public ProgressSink {
 public:
  void Report(int percent) override { reports.push_back(percent); }
  std::vector<int> reports;
};

const Text kSignature = u"//Code indented using Morvane's Kovrel";
const Text kDownload = Text(u"//Download the newest version and report bugs at ") + SiteAddress;
const Text kBlock = u"\r\n\r\n" + kSignature + u"\r\n" + kDownload + u"\r\n";

TEST(RunTest, EmptyInputGivesOnlyTheBlockAndNoProgress) {
  RecordingSink sink;
  EXPECT_EQ(SharedState().Run(u"", {}, u"'", &sink), kBlock);
  EXPECT_TRUE(sink.reports.empty());
}

TEST(RunTest, SignatureUsesTheGivenApostrophe) {
  const Text out = SharedState().Run(u"x", {}, u"\u2019", nullptr);
  EXPECT_NE(out.find(u"Morvane\u2019s Kovrel"), Text::npos);
}

TEST(RunTest, OutputFedBackHasExactlyOneSignatureBlock) {
  FormatterState& state = SharedState();
  const Text once =
      state.Run(u"function f takes nothing returns nothing\r\nendfunction", {}, u"'", nullptr);
  const Text twice = state.Run(once, {}, u"'", nullptr);
  EXPECT_EQ(twice, once);
  EXPECT_EQ(once, u"function f takes nothing returns nothing\r\nendfunction\r\n" + kBlock);
}

TEST(RunTest, SignatureIsCutOutOfLongerLinesIgnoringCase) {
  const Text input = u"call a() //code INDENTED using morvane's kovrel tail\nset x = 1";
  EXPECT_EQ(SharedState().Run(input, {false, false, true}, u"'", nullptr),
            u"call a()  tail\r\nset x = 1\r\n" + kBlock);
}

TEST(RunTest, TrimsBlankLinesAndBlanksAtBothEnds) {
  // Comment lines keep their own blanks, so only the trim reaches them.
  const Text input = u"\r\n  \t\r\n   // a   \r\n\r\n  // b  \r\n \r\n\t\r\n";
  EXPECT_EQ(SharedState().Run(input, {}, u"'", nullptr), u"// a   \r\n\r\n  // b\r\n" + kBlock);
}

TEST(RunTest, LoneLineEndsComeBackAsCrLfAndSoDoesTheRecoveredInput) {
  FormatterState& state = SharedState();
  const Text out = state.Run(u"a\rb\nc", {false, false, true}, u"'", nullptr);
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
        test::FormatLines({u"function f takes nothing returns nothing", u"x {", u"}", c.marker});
    ASSERT_GE(out.size(), 2U) << Show(out);
    EXPECT_EQ(out[1], c.zinc ? u"x" : u"    x {") << ToUtf8(c.marker) << "\n" << Show(out);
  }
}

TEST(RunTest, ProgressIsReportedAfterEveryLineAndTruncated) {
  RecordingSink sink;
  SharedState().Run(u"a\nb\nc", {}, u"'", &sink);
  EXPECT_EQ(sink.reports, (std::vector<int>{33, 66, 100}));

  // 29 / 100 * 100 is 28.999... in double arithmetic.
  Text hundred;
  for (int i = 0; i < 100; ++i) hundred += u"x\n";
  sink.reports.clear();
  SharedState().Run(hundred, {}, u"'", &sink);
  ASSERT_EQ(sink.reports.size(), 100U);
  EXPECT_EQ(sink.reports[28], 28);
  EXPECT_EQ(sink.reports[49], 50);
  EXPECT_EQ(sink.reports.back(), 100);
}

TEST(RunTest, ZincProgressCountsTheSplitLines) {
  RecordingSink sink;
  SharedState().Run(u"//! zinc\nx { y; }", {}, u"'", &sink);
  // Split into '//! zinc', 'x', '{', 'y;', '}'.
  EXPECT_EQ(sink.reports, (std::vector<int>{20, 40, 60, 80, 100}));
}

}  // namespace
}  // namespace kovrel
