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

// A window run's output: the window's settings, through WTF-8 both ways.
Text WindowRun(TextView input, const FormatOptions& options, TextView apostrophe,
               ProgressSink* progress) {
  RunSettings settings;
  settings.options = options;
  settings.apostrophe = apostrophe;
  return test::FormatText(input, settings, {progress, {}}).output;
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

// Any bytes are a result: what is neither UTF-8 nor WTF-8 is named with
// its offset and nothing is formatted; an unpaired surrogate in WTF-8 comes
// back as it was.
TEST(RunTest, BytesThatAreNotUtf8AreAResultThatSaysWhere) {
  const struct {
    std::string bytes;
    const char* what;  // nullptr: formatted
    size_t offset;
  } cases[] = {
      {"\xff", "invalid UTF-8", 0},
      {"call f(1,2)\n\xc3", "invalid UTF-8", 12},
      {"call f('\xc0\xaf')", "invalid UTF-8", 8},
      {"call f(\"\xf4\x90\x80\x80\")", "invalid UTF-8", 8},
      {std::string("call f()\0\n", 10), "NUL character", 8},
      {"call f(\"\xed\xa0\x80\")\n", nullptr, 0},
  };
  RunSettings settings;
  settings.signature = false;
  for (const auto& c : cases) {
    const std::string shown = testing::PrintToString(c.bytes);
    const FormatResult result = Format(c.bytes, settings);
    if (c.what == nullptr) {
      ASSERT_FALSE(result.invalid) << shown;
      ASSERT_EQ(result.output.size(), 1u);
      EXPECT_EQ(result.output[0], "call f(\"\xed\xa0\x80\")\r\n");
      continue;
    }
    ASSERT_TRUE(result.invalid) << shown;
    EXPECT_STREQ(result.invalid->what, c.what) << shown;
    EXPECT_EQ(result.invalid->offset, c.offset) << shown;
    EXPECT_TRUE(result.output.empty());
  }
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
  EXPECT_EQ(WindowRun(u"a\rb\nc", {false, false, true}, u"'", nullptr),
            u"a\r\nb\r\nc\r\n" + kBlock);
  // Breaks inside a string stay as they were; a lone CR in a comment is
  // comment text.
  const struct {
    std::string input;
    std::string recovered;
  } cases[] = {
      {"a\rb\nc", "a\r\nb\r\nc\r\n"},
      {"", ""},
      {"s = \"x\ny\r\" // c\rd\n", "s = \"x\ny\r\" // c\rd\r\n"},
      {"//! zinc\nx = \"{\r\n}\";\r", "//! zinc\r\nx = \"{\r\n}\";\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(RejoinedLines(c.input), c.recovered) << c.input;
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

// The share of the input's bytes done after each line, truncated, each
// percent once, ending at 100.
TEST(RunTest, ProgressIsReportedAfterEveryLineAndTruncated) {
  Text hundred;
  for (int i = 0; i < 100; ++i) hundred += u"x\n";
  Text thirds;  // 3 lines of 3 bytes: 33, 66, 100
  for (int i = 0; i < 3; ++i) thirds += u"ab\n";
  const struct {
    Text input;
    std::vector<int> reports;
  } cases[] = {
      {u"a\nb\nc", {40, 80, 100}},
      {thirds, {33, 66, 100}},
      {u"//! zinc\nx { y; }", {52, 100}},
      {u"a\r\n// b\rc\nd", {27, 90, 100}},
  };
  for (const auto& c : cases) {
    RecordingSink sink;
    WindowRun(c.input, {}, u"'", &sink);
    EXPECT_EQ(sink.reports, c.reports) << ToUtf8(c.input);
  }
  RecordingSink sink;
  WindowRun(hundred, {}, u"'", &sink);
  ASSERT_EQ(sink.reports.size(), 100U);
  EXPECT_EQ(sink.reports[28], 29);
  EXPECT_EQ(sink.reports.back(), 100);
}

}  // namespace
}  // namespace kovrel
