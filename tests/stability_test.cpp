/*
 * Runs whole fixture scripts and small edge cases through the formatter and checks properties of
 * the result instead of fixed expected text. Formatting the output again must change nothing, the
 * visible characters must survive, and text, bytes, parallel parts and a cut at a line must lead
 * to the same output. The parameterized tests share the fixture names listed at the end and run
 * them under the option sets in kAllOptions. The cut test drives LineFormatter directly, handing
 * the state of one formatter to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "line_formatter.h"
#include "script_lines.h"
#include "test_support.h"

namespace kovrel {
namespace {

using test::FormatText;
using test::FromUtf8;
using test::TextResult;
using test::ToUtf8;

// Binary mode keeps CR LF pairs as they are on disk. A file that cannot be opened gives an empty
// string, not an error, so the caller has to look for that.
std::string ReadFixtureBytes(const std::string& name) {
  std::ifstream file(std::string(KOVREL_TEST_DATA) + "/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

Text ReadFixture(const std::string& name) { return FromUtf8(ReadFixtureBytes(name)); }

// Drops the units up to and including the space, which takes tabs and line breaks with it, and
// keeps the rest in order. Two texts that differ in such spacing alone compare equal.
Text Visible(TextView text) {
  Text out;
  for (char16_t unit : text) {
    if (unit > u' ') out.push_back(unit);
  }
  return out;
}

const FormatOptions kAllOptions[] = {
    {true, false, true}, {true, true, true}, {true, false, false}, {false, false, true}};

// Adds nothing to the gtest base but the parameter type and the suite name that
// INSTANTIATE_TEST_SUITE_P refers to.
class StabilityTest : public testing::TestWithParam<const char*> {};

TEST_P(StabilityTest, FormattingTheOutputAgainChangesNothingAndKeepsEveryCharacter) {
  const Text input = ReadFixture(GetParam());
  // A missing fixture reads as empty text; without this line it would go on as a script with
  // nothing in it.
  ASSERT_FALSE(input.empty());
  for (const FormatOptions& options : kAllOptions) {
    RunSettings settings;
    settings.options = options;
    const TextResult once = FormatText(input, settings);
    // The message is built only when the assertion fails, so change is dereferenced only when it
    // holds a value.
    ASSERT_FALSE(once.change) << GetParam() << " line " << once.change->line;
    const TextResult twice = FormatText(once.output, settings);
    EXPECT_EQ(ToUtf8(twice.output), ToUtf8(once.output)) << GetParam();

    // The signature block is the formatter's own addition, so the visible characters are compared
    // up to it. Searching from the end finds the last such block, and the assertion keeps npos
    // from being used as a length.
    const size_t block = once.output.rfind(u"\r\n\r\n//Code indented");
    ASSERT_NE(block, Text::npos);
    EXPECT_EQ(ToUtf8(Visible(TextView(once.output).substr(0, block))), ToUtf8(Visible(input)));
  }
}

// The window's units, through WTF-8, give the bytes' output; a large script
// in parts gives the single pass's.
TEST_P(StabilityTest, EveryWayInGivesTheSameOutput) {
  const std::string bytes = ReadFixtureBytes(GetParam());
  // The script is repeated until it reaches 3 MiB, 3145728 bytes, which is enough for the run with
  // four parts to give more than one output piece. The added line break keeps the last line of one
  // copy apart from the first line of the next.
  std::string large;
  while (large.size() < (3 << 20)) large += bytes + "\r\n";
  for (const FormatOptions& options : kAllOptions) {
    RunSettings settings;
    settings.options = options;
    const TextResult text = FormatText(FromUtf8(bytes), settings);
    const FormatResult utf8 = Format(bytes, settings);
    ASSERT_FALSE(text.change || utf8.change);
    ASSERT_EQ(utf8.output.size(), 1U);
    EXPECT_EQ(utf8.output.front(), ToUtf8(text.output));

    settings.parts = 1;
    const FormatResult single = Format(large, settings);
    settings.parts = 4;
    const FormatResult parts = Format(large, settings);
    ASSERT_FALSE(single.change || parts.change);
    EXPECT_GT(parts.output.size(), 1U);
    EXPECT_EQ(test::Joined(parts), test::Joined(single)) << GetParam();
    // The findings have to match as well as the text, so joining the parts must also bring their
    // reports back to what one pass gives.
    EXPECT_EQ(parts.findings, single.findings) << GetParam();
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
  // Refuses blank lines, lines whose first visible unit is a brace, and lines with "//" anywhere,
  // even inside a string.
  const TextView t = TrimView(line);
  return !t.empty() && t[0] != u'{' && t[0] != u'}' && t.find(u"//") == TextView::npos;
}

// For each permitted cut one formatter takes the lines before it and a second one the lines from
// it on, both writing to the same sink. The text is padded with blank lines and a leading indent,
// so the edges of the script take part too.
TEST_P(StabilityTest, PartsCutAnywhereJoinToTheWholeRun) {
  const Text input = u"\r\n  " + ReadFixture(GetParam()) + u"\r\n\r\n";
  struct Line {
    Text text;
    LineBreak brk;
  };
  std::vector<Line> lines;
  const std::string bytes = ToUtf8(input);
  // The lines are copied into Text because the callback receives views, and the vector is used
  // after Split has returned.
  ScriptLines(NeedsLexedLines(bytes)).Split(bytes, [&](TextView line, LineBreak brk) {
    lines.push_back({Text(line), brk});
  });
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
      // Flush has to come before the second formatter writes, as both share the sink and the order
      // of the text depends on it. End is called on the second one alone, so whatever closes the
      // output appears once.
      first.Flush();
      // A part begins outside every keyword block and text macro body.
      if (first.Carry().level != 0 || first.Carry().inMacroBody) continue;
      // Carry hands over the state at the cut; the second formatter starts from it instead of from
      // the beginning of a script.
      LineFormatter second(settings, false, sink, first.Carry());
      for (size_t k = cut; k < lines.size(); ++k) second.Add(lines[k].text, lines[k].brk);
      second.End();
      EXPECT_EQ(ToUtf8(sink.text), ToUtf8(whole)) << GetParam() << " cut before line " << cut;
    }
  }
}

// Edges of the text settle, and units that are not UTF-16 text (an
// unpaired surrogate) come back as they were.
TEST(EntriesTest, EdgesOfTheText) {
  for (const Text& input :
       {Text(u""), Text(u"\r\n\r\n"), Text(u"x"), Text(u"  x  "), Text(u"//! zinc\r\n\r\n\r\n}"),
        Text(u"a\r\n\r\nb\r\n  \r\n"), Text(u"//! zinc\r\nx {\r\n\r\n}}\r\n  "),
        Text(u"set s = \"") + char16_t(0xD800) + u"\"  // " + char16_t(0xDFFF) + u"x"}) {
    const TextResult once = FormatText(input, RunSettings{});
    ASSERT_FALSE(once.change) << ToUtf8(input);
    EXPECT_EQ(FormatText(once.output, RunSettings{}).output, once.output) << ToUtf8(input);
    for (const char16_t unit : input) {
      if (unit >= 0xD800 && unit <= 0xDFFF) {
        EXPECT_NE(once.output.find(unit), Text::npos);
      }
    }
  }
}

// Text that is not JASS, begun by a directive line that a lone CR does not
// end (it is a comment's, and the text has LFs): the check and the
// formatter read the region one way, so nothing is refused.
TEST(EntriesTest, RegionsBegunOnALineWithALoneCr) {
  // In the first two texts the end marker follows a lone CR on the very line that begins the
  // region; in the third it follows one on a line inside the region. Both region names go through
  // the same three texts.
  for (const char* region : {"novjass", "externalblock"}) {
    const std::string name(region);
    for (const std::string& input :
         {"function f takes nothing returns nothing\n//! " + name + "\r//! end" + name +
              "\n// note\rcall x()\nendfunction\n",
          "//! " + name + "\r//! end" + name + "\n//! end" + name + "\n// note\rcall x()\n",
          "//! " + name + "\n a\r//! end" + name + "\n// note\rcall x()\n"}) {
      for (const Style& style : {ClassicStyle(), KovrelStyle()}) {
        RunSettings settings;
        settings.style = style;
        settings.lineEnd = LineBreak::Lf;
        const TextResult once = FormatText(FromUtf8(input), settings);
        ASSERT_FALSE(once.change) << input;
        EXPECT_EQ(FormatText(once.output, settings).output, once.output) << input;
      }
    }
  }
}

// The names are relative to KOVREL_TEST_DATA. A script added here runs through all the TEST_P
// bodies above and must not be empty.
INSTANTIATE_TEST_SUITE_P(Scripts, StabilityTest,
                         testing::Values("arena.j", "spells.vj", "orbs.zn"));

}  // namespace
}  // namespace kovrel
