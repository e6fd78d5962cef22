#include "kovrel/text.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <unicode/uchar.h>
#endif

#include <random>

#include "kovrel/line_index.h"
#include "kovrel/utf8.h"
#include "script_lines.h"
#include "test_support.h"
#include "unit_ranges.h"

namespace kovrel {
namespace {

using test::ToUtf8;

// A trim takes space, tab, LF and CR only: other control characters are
// code, and VT and FF may be comment text.
TEST(TextTest, TrimRemovesBlanksAndKeepsOtherControls) {
  const struct {
    Text in, out;
  } cases[] = {
      {u" \t\r\n  ", u""},
      {u"\u00A0x", u"\u00A0x"},
      {u"\x01 a b\x1f\x20", u"\x01 a b\x1f"},
      {u"\v\f a \v\f ", u"\v\f a \v\f"},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(TrimView(c.in), c.out) << ToUtf8(c.in);
}

// UTF-8 and UTF-16 convert in blocks of ASCII and one by one past it: the
// cases put other characters at and around the block edges.
TEST(TextTest, Utf8ConvertsBothWaysAtEveryBlockEdge) {
  const struct {
    std::string utf8;
    Text utf16;
  } others[] = {
      {"\xC3\xA9", u"\u00E9"}, {"\xE2\x82\xAC", u"\u20AC"}, {"\xF0\x9F\x98\x80", u"\U0001F600"}};
  for (const auto& other : others) {
    for (size_t before = 0; before < 34; ++before) {
      const size_t after = before % 19;
      const std::string bytes = std::string(before, 'a') + other.utf8 + std::string(after, 'b');
      Text text = u"kept ";
      AppendValidUtf8(bytes, text);
      EXPECT_EQ(text, u"kept " + Text(before, u'a') + other.utf16 + Text(after, u'b')) << bytes;
      std::string back = "kept ";
      AppendUtf8(TextView(text).substr(5), back);
      EXPECT_EQ(back, "kept " + bytes);
    }
  }
  // All ASCII, every length around the blocks of eight and sixteen.
  for (size_t size = 0; size < 40; ++size) {
    std::string bytes;
    for (size_t k = 0; k < size; ++k) bytes += static_cast<char>('!' + k);
    Text text = u"kept ";
    AppendValidUtf8(bytes, text);
    EXPECT_EQ(text, u"kept " + Text(bytes.begin(), bytes.end())) << bytes;
    std::string back = "kept ";
    AppendUtf8(TextView(text).substr(5), back);
    EXPECT_EQ(back, "kept " + bytes);
  }
  // A lone surrogate has no UTF-8 form.
  std::string lone;
  AppendUtf8(Text(9, u'x') + u'\xD800' + u"y", lone);
  EXPECT_EQ(lone, std::string(9, 'x') + "\xEF\xBF\xBDy");
}

// The bits of a line find the same units as a look at the units does: at
// every start and end, across 16-unit blocks and 64-bit words, for units
// past ASCII whose low byte is one looked for, and for several sets at once.
TEST(TextTest, UnitBitsFindWhatTheUnitsHold) {
  constexpr UnitRange kOperators[] = {{u'(', u'-'}, {u'<', u'>'}};
  constexpr UnitRange kQuotes[] = {{u'"', u'"'}, {u'\'', u'\''}};
  const char16_t alphabet[] = {u'a',      u' ',      u'(',      u'-',      u'=',      u'"',   u'\'',
                               u'\u0128', u'\u013D', u'\u0122', u'\uA02D', u'\uFF1D', u'\xE9'};
  std::mt19937 random(16);
  std::uniform_int_distribution<size_t> pick(0, std::size(alphabet) - 1);
  UnitBits operators;
  UnitBits quotes;
  for (size_t size = 0; size <= 140 && !HasFailure(); ++size) {
    Text text;
    for (size_t k = 0; k < size; ++k) text += alphabet[pick(random)];
    MarkUnits(text, UnitSet{kOperators, operators}, UnitSet{kQuotes, quotes});
    for (size_t from = 0; from <= size; ++from) {
      for (const size_t to : {from, from + 1, size / 2, size}) {
        if (to < from || to > size) continue;
        EXPECT_EQ(operators.view().Next(from, to), FindInRanges(text, from, to, kOperators))
            << size << " " << from << " " << to;
        EXPECT_EQ(quotes.view().Next(from, to), FindInRanges(text, from, to, kQuotes))
            << size << " " << from << " " << to;
      }
    }
  }
}

// The engine's table is ICU's simple upper case of every unit, where that
// stays within U+FFFF; a lone surrogate maps to itself. (The Windows build
// has no ICU to hold it to; the table is the same one.)
#if !defined(_WIN32)
TEST(TextTest, UpperCaseIsIcusForEveryUnit) {
  for (UChar32 unit = 0; unit <= 0xFFFF; ++unit) {
    UChar32 upper = u_toupper(unit);
    if (upper > 0xFFFF) upper = unit;
    ASSERT_EQ(static_cast<UChar32>(UpperUnit(static_cast<char16_t>(unit))), upper) << unit;
  }
}
#endif

TEST(TextTest, AsciiLowerKeepsOtherLetters) {
  EXPECT_EQ(AsciiLower(u"IF \u00C4 Endif"), u"if \u00C4 endif");
}

TEST(TextTest, ReplaceTextNeverOverlapsAndInsertsAsWritten) {
  const struct {
    Text text, old, replacement;
    bool all, ignoreCase;
    Text out;
  } cases[] = {
      {u"aaa", u"aa", u"b", true, false, u"ba"},
      {u"If(x)", u"if(", u"if (", true, true, u"if (x)"},
      {u"If(x)", u"if(", u"if (", true, false, u"If(x)"},
      {u"a-a-a", u"-", u"+", false, false, u"a+a-a"},
      {u"abc", u"", u"x", true, false, u"abc"},
      // ICU's simple mapping, not a locale's: "i" is always "I".
      {u"xiy", u"I", u"_", true, true, u"x_y"},
      // The replaced units are those of the unchanged text.
      {u"\u00E4B\u00C4b", u"\u00C4B", u"-", true, true, u"--"},
      // Past the first eight units: a long s upper-cases to S, and a
      // character that is no letter matches only itself.
      {u"0123456789 \u017Ftatic x STATIC", u"static", u" ", true, true, u"0123456789   x  "},
      {u"abcdefghij=k=l", u"=", u"+", true, true, u"abcdefghij+k+l"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceText(c.text, c.old, c.replacement, c.all, c.ignoreCase), c.out)
        << ToUtf8(c.text) << " / " << ToUtf8(c.old);
  }
}

struct Split {
  std::vector<Text> lines;
  std::vector<LineBreak> breaks;
  bool operator==(const Split&) const = default;
};

Split SplitOf(TextView text) {
  Split split;
  const std::string bytes = ToUtf8(text);
  ScriptLines(NeedsLexedLines(bytes)).Split(bytes, [&](TextView line, LineBreak brk) {
    split.lines.emplace_back(line);
    split.breaks.push_back(brk);
  });
  return split;
}

TEST(ScriptLinesTest, EveryLineEndsAtItsBreakAndKeepsIt) {
  using enum LineBreak;
  const struct {
    Text text;
    Split split;
  } cases[] = {
      {u"a\r\nb\r\n", {{u"a", u"b"}, {CrLf, CrLf}}},
      {u"a\n\nb", {{u"a", u"", u"b"}, {Lf, Lf, Usual}}},
      {u"a\rb", {{u"a", u"b"}, {Cr, Usual}}},
      {u"a\r\r\nb", {{u"a", u"", u"b"}, {Cr, CrLf, Usual}}},
      {u"", {}},
      {u"\r\n", {{u""}, {CrLf}}},
      // Where the text has an LF, a lone CR inside a "//" comment is text.
      {u"call f() // note\rcall g()\nx", {{u"call f() // note\rcall g()", u"x"}, {Lf, Usual}}},
      {u"// a\r\r\nb", {{u"// a\r", u"b"}, {CrLf, Usual}}},
      // ... but not inside a string, a rawcode or a block comment, nor in a
      // text without an LF.
      {u"s = \"//\rx\"\ny", {{u"s = \"//", u"x\"", u"y"}, {Cr, Lf, Usual}}},
      {u"/* // \r */\n", {{u"/* // ", u" */"}, {Cr, Lf}}},
      {u"a // b\rc", {{u"a // b", u"c"}, {Cr, Usual}}},
      // A comment that begins on a line cut at a lone CR.
      {u"x\ry // z\rw\n", {{u"x", u"y // z\rw"}, {Cr, Lf}}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitOf(c.text), c.split) << ToUtf8(c.text);
}

TEST(ScriptLinesTest, KeepUsesTheMostCommonLineBreak) {
  using enum LineBreak;
  const struct {
    std::string text;
    LineBreak most;
  } cases[] = {
      {"a", CrLf},
      {"a\rb\nc\nd", Lf},
      {"a\r\nb\nc\r\nd\ne", CrLf},  // a tie goes to the one met first
      {"a\nb\r\nc\r\nd\ne", Lf},
      {"a\rb\rc", Cr},
      // Beside an LF a lone CR could be read as comment text.
      {"a\rb\rc\nd", Lf},
      {"a\rb\rc\r\nd\ne\r\n", CrLf},
  };
  for (const auto& c : cases) EXPECT_EQ(MostCommonBreak(c.text), c.most) << c.text;
}

}  // namespace
}  // namespace kovrel
