#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "line_formatter.h"
#include "test_support.h"

namespace kovrel {
namespace {

using test::FromUtf8;
using test::ToUtf8;

std::string ReadFixtureBytes(const std::string& name) {
  std::ifstream file(std::string(KOVREL_TEST_DATA) + "/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

Text ReadFixture(const std::string& name) { return FromUtf8(ReadFixtureBytes(name)); }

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
  FormatterState state;
  for (const FormatOptions& options : kAllOptions) {
    const TextResult once = state.Run(input, options, u"'", nullptr);
    ASSERT_FALSE(once.change) << GetParam() << " line " << once.change->line;
    const TextResult twice = state.Run(once.output, options, u"'", nullptr);
    EXPECT_EQ(ToUtf8(twice.output), ToUtf8(once.output)) << GetParam();

    const size_t block = once.output.rfind(u"\r\n\r\n//Code indented");
    ASSERT_NE(block, Text::npos);
    EXPECT_EQ(ToUtf8(Visible(TextView(once.output).substr(0, block))), ToUtf8(Visible(input)));
  }
}

// The entries for UTF-16 text, UTF-8 bytes and the window give one output.
TEST_P(StabilityTest, EveryEntryGivesTheSameOutput) {
  const std::string bytes = ReadFixtureBytes(GetParam());
  for (const FormatOptions& options : kAllOptions) {
    RunSettings settings;
    settings.options = options;
    const TextResult text = FormatText(FromUtf8(bytes), settings);
    const Utf8Result utf8 = FormatUtf8(bytes, settings);
    ASSERT_FALSE(text.change || utf8.change);
    ASSERT_EQ(utf8.output.size(), 1U);
    EXPECT_EQ(utf8.output.front(), ToUtf8(text.output));
    FormatterState window;
    EXPECT_EQ(ToUtf8(window.Run(FromUtf8(bytes), options, u"'", nullptr).output),
              ToUtf8(text.output));
  }
}

// Collects a LineFormatter's output as the window joins it.
class JoiningSink : public LineSink {
 public:
  void Line(TextView line, LineBreak brk) override {
    text.append(line);
    text.append(brk == LineBreak::Usual ? u"\r\n" : BreakText(brk));
  }
  Text text;
};

// A line a part may begin with.
bool MayBeginPart(TextView line) {
  const TextView t = TrimView(line);
  return !t.empty() && t[0] != u'{' && t[0] != u'}' && t.find(u"//") == TextView::npos;
}

TEST_P(StabilityTest, PartsCutAnywhereJoinToTheWholeRun) {
  const Text input = u"\r\n  " + ReadFixture(GetParam()) + u"\r\n\r\n";
  const std::vector<ScriptLine> lines = SplitScript(input);
  for (const FormatOptions& options : kAllOptions) {
    RunSettings settings;
    settings.options = options;
    settings.check = false;
    const Text whole = FormatText(input, settings).output;
    for (size_t cut = 1; cut < lines.size(); ++cut) {
      if (!MayBeginPart(lines[cut].text)) continue;
      JoiningSink sink;
      LineFormatter first(settings, false, sink);
      for (size_t k = 0; k < cut; ++k) first.Add(lines[k].text, lines[k].brk);
      first.Flush();
      // A part begins outside every keyword block and text macro body.
      if (first.Carry().level != 0 || first.Carry().inMacroBody) continue;
      LineFormatter second(settings, false, sink, first.Carry());
      for (size_t k = cut; k < lines.size(); ++k) second.Add(lines[k].text, lines[k].brk);
      second.End();
      EXPECT_EQ(ToUtf8(sink.text), ToUtf8(whole)) << GetParam() << " cut before line " << cut;
    }
  }
}

TEST(EntriesTest, EdgesOfTheText) {
  for (const Text& input :
       {Text(u""), Text(u"\r\n\r\n"), Text(u"x"), Text(u"  x  "), Text(u"//! zinc\r\n\r\n\r\n}"),
        Text(u"a\r\n\r\nb\r\n  \r\n"), Text(u"//! zinc\r\nx {\r\n\r\n}}\r\n  ")}) {
    FormatterState window;
    EXPECT_EQ(ToUtf8(window.Run(input, {}, u"'", nullptr).output),
              ToUtf8(FormatText(input, RunSettings{}).output));
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, StabilityTest,
                         testing::Values("arena.j", "spells.vj", "orbs.zn"));

}  // namespace
}  // namespace kovrel
