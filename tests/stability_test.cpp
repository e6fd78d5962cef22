#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "test_support.h"

namespace kovrel {
namespace {

using test::FromUtf8;
using test::SharedState;
using test::ToUtf8;

Text ReadFixture(const std::string& name) {
  std::ifstream file(std::string(KOVREL_TEST_DATA) + "/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return FromUtf8(bytes.str());
}

Text Visible(TextView text) {
  Text out;
  for (char16_t unit : text) {
    if (unit > u' ') out.push_back(unit);
  }
  return out;
}

const FormatOptions kAllOptions[] = {
    {true, false, true}, {true, true, true}, {true, false, false}, {false, false, true}};

class StabilityTest : public testing::TestWithParam<const char*> {};

TEST_P(StabilityTest, FormattingTheOutputAgainChangesNothingAndKeepsEveryCharacter) {
  const Text input = ReadFixture(GetParam());
  ASSERT_FALSE(input.empty());
  FormatterState& state = SharedState();
  for (const FormatOptions& options : kAllOptions) {
    const Text once = state.Run(input, options, u"'", nullptr);
    const Text twice = state.Run(once, options, u"'", nullptr);
    EXPECT_EQ(ToUtf8(twice), ToUtf8(once)) << GetParam();

    const size_t block = once.rfind(u"\r\n\r\n//Code indented");
    ASSERT_NE(block, Text::npos);
    EXPECT_EQ(ToUtf8(Visible(TextView(once).substr(0, block))), ToUtf8(Visible(input)));
    for (int i = 0; i < state.OperatorPlaceholders.Count(); ++i) {
      EXPECT_EQ(once.find(state.OperatorPlaceholders.Get(i)), Text::npos);
    }
  }
}

// Collects a LineFormatter's output as Run joins it.
class JoiningSink : public LineSink {
 public:
  void Line(TextView line) override {
    text.append(line);
    text.append(u"\r\n");
  }
  Text text;
};

Text FormatLineByLine(TextView input, const FormatOptions& options) {
  LineList lines;
  lines.SplitLines(input);
  const bool zinc = std::any_of(lines.Items().begin(), lines.Items().end(),
                                [](const Text& line) { return IsZincMarker(line); });
  JoiningSink sink;
  LineFormatter formatter(SharedState(), options, zinc, u"'", sink);
  for (const Text& line : lines.Items()) formatter.Add(line);
  formatter.End();
  return sink.text;
}

TEST_P(StabilityTest, LineByLineGivesWhatRunGives) {
  Text input = ReadFixture(GetParam());
  // Ends that the trim and the signature removal deal with.
  input = u"\r\n \r\n  " + input + u"\r\n\r\n//Code indented using Morvane's Kovrel  \r\n \r\n";
  for (const FormatOptions& options : kAllOptions) {
    EXPECT_EQ(ToUtf8(FormatLineByLine(input, options)),
              ToUtf8(SharedState().Run(input, options, u"'", nullptr)));
  }
}

// A line a part may begin with.
bool MayBeginPart(TextView line) {
  const TextView t = TrimView(line);
  return !t.empty() && t != u"{" && t != u"}" && t.find(u"//") == TextView::npos;
}

TEST_P(StabilityTest, PartsCutAnywhereJoinToTheWholeRun) {
  const Text input = u"\r\n  " + ReadFixture(GetParam()) + u"\r\n\r\n";
  LineList lines;
  lines.SplitLines(input);
  const auto& all = lines.Items();
  const bool zinc = std::any_of(all.begin(), all.end(), IsZincMarker);
  for (const FormatOptions& options : kAllOptions) {
    const Text whole = FormatLineByLine(input, options);
    for (size_t cut = 1; cut < all.size(); ++cut) {
      if (!MayBeginPart(all[cut])) continue;
      JoiningSink sink;
      LineFormatter first(SharedState(), options, zinc, u"'", sink);
      for (size_t k = 0; k < cut; ++k) first.Add(all[k]);
      first.Flush();
      FormatterState other = SharedState();
      LineFormatter second(other, options, zinc, u"'", sink, first.Carry());
      for (size_t k = cut; k < all.size(); ++k) second.Add(all[k]);
      second.End();
      EXPECT_EQ(ToUtf8(sink.text), ToUtf8(whole)) << GetParam() << " cut before line " << cut;
    }
  }
}

TEST(LineByLineTest, EdgesOfTheText) {
  for (const Text& input : {Text(u""), Text(u"\r\n\r\n"), Text(u"x"), Text(u"  x  "),
                            Text(u"//! zinc\r\n\r\n\r\n}"), Text(u"a\r\n\r\nb\r\n  \r\n")}) {
    EXPECT_EQ(ToUtf8(FormatLineByLine(input, {})),
              ToUtf8(SharedState().Run(input, {}, u"'", nullptr)));
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, StabilityTest,
                         testing::Values("arena.j", "spells.vj", "orbs.zn"));

}  // namespace
}  // namespace kovrel
