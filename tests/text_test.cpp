#include "kovrel/text.h"

#include <gtest/gtest.h>

#include "kovrel/line_list.h"
#include "test_support.h"

namespace kovrel {
namespace {

using test::ToUtf8;

TEST(TextTest, TrimTextRemovesControlsAndSpacesOnly) {
  const struct {
    Text in, out;
  } cases[] = {
      {u" \t\r\n  ", u""},
      {u"\u00A0x", u"\u00A0x"},
      {u"\x01 a b\x1f\x20", u"a b"},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(TrimText(c.in), c.out) << ToUtf8(c.in);
}

TEST(TextTest, AsciiLowerKeepsOtherLetters) {
  EXPECT_EQ(AsciiLower(u"IF \u00C4 Endif"), u"if \u00C4 endif");
}

TEST(TextTest, FindTextIsOneBasedAndExact) {
  EXPECT_EQ(FindText(u"b", u"abc"), 2U);
  EXPECT_EQ(FindText(u"B", u"abc"), 0U);
  EXPECT_EQ(FindText(u"", u"abc"), 0U);
  EXPECT_EQ(FindText(u"a", u""), 0U);
}

TEST(TextTest, CopyTextClampsItsBounds) {
  const struct {
    long long index, count;
    Text out;
  } cases[] = {
      {0, 2, u"ab"}, {2, 999, u"bc"}, {1, -1, u""}, {4, 1, u""}, {-5, 1, u"a"}, {3, 0, u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CopyText(u"abc", c.index, c.count), c.out) << c.index << "," << c.count;
  }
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
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceText(c.text, c.old, c.replacement, c.all, c.ignoreCase), c.out)
        << ToUtf8(c.text) << " / " << ToUtf8(c.old);
  }
}

TEST(TextTest, StuffTextReplacesASpan) {
  EXPECT_EQ(StuffText(u"abcdef", 2, 3, u"XY"), u"aXYef");
  EXPECT_EQ(StuffText(u"abc", 1, 0, u">"), u">abc");
  EXPECT_EQ(StuffText(u"abc", 3, 10, u""), u"ab");
}

TEST(LineListTest, SplitLinesRecognisesEveryLineEnd) {
  const struct {
    Text text;
    std::vector<Text> lines;
  } cases[] = {
      {u"a\r\nb\r\n", {u"a", u"b"}},
      {u"a\n\nb", {u"a", u"", u"b"}},
      {u"a\rb", {u"a", u"b"}},
      {u"a\r\r\nb", {u"a", u"", u"b"}},
      {Text(u"a\r\nb\0c\r\nd", 9), {u"a", u"b"}},
      {Text(u"\0a", 2), {}},
      {u"", {}},
      {u"\r\n", {u""}},
  };
  for (const auto& c : cases) {
    LineList list;
    list.Add(u"old");
    list.SplitLines(c.text);
    EXPECT_EQ(list.Items(), c.lines) << ToUtf8(c.text);
  }
}

TEST(LineListTest, JoinLinesEndsEveryLineWithCrLf) {
  LineList list;
  EXPECT_EQ(list.JoinLines(), u"");
  list.Add(u"a");
  list.Add(u"b");
  EXPECT_EQ(list.JoinLines(), u"a\r\nb\r\n");
}

TEST(LineListTest, InsertDeleteAndIndexOfIgnoringCase) {
  LineList list;
  list.Add(u"endif");
  list.Add(u"loop");
  list.Insert(2, u"else");
  list.Insert(0, u"if");
  list.Delete(1);
  EXPECT_EQ(list.Items(), (std::vector<Text>{u"if", u"loop", u"else"}));
  EXPECT_EQ(list.IndexOf(u"LOOP"), 1);
  EXPECT_EQ(list.IndexOf(u"endloop"), -1);
}

TEST(LineListTest, SortedListIgnoresCaseForOrderAndDuplicates) {
  SortedLineList list;
  for (const char16_t* word : {u"beta", u"Alpha", u"ALPHA", u"gamma", u"BETA", u"Delta"}) {
    list.Add(word);
  }
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Get(0), u"Alpha");
  EXPECT_EQ(list.Get(1), u"beta");
  EXPECT_EQ(list.Get(2), u"Delta");
  EXPECT_EQ(list.Get(3), u"gamma");
}

}  // namespace
}  // namespace kovrel
