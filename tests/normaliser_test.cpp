/*
 * Pins down the exact text that chosen lines must come out as, where the oracle test only compares
 * two forms. Most tests are tables of input and wanted output, each row run on its own through
 * Normalise. One test instead feeds a long sequence to a single LineNormaliser, to show that what
 * it keeps between lines never leaks into a result. The last three cover the shielding helpers
 * under the reference normaliser; their words are random, so tests read them from Shielding().
 */
#include <gtest/gtest.h>

#include "line_normaliser.h"
#include "operator_shielding.h"
#include "test_support.h"

namespace kovrel {
namespace {

using test::Normalise;
using test::ToUtf8;

// The flags are, in order, spacing at all, spaces inside brackets, and a space after a comma.
const FormatOptions kDefault{true, false, true};
const FormatOptions kBrackets{true, true, true};
const FormatOptions kNoComma{true, false, false};
// Brackets stay on here to show that the first flag overrules the second: "(a*B)" gets no inner
// spaces.
const FormatOptions kOff{false, true, false};

TEST(NormaliserTest, SpacesLinesAsTheOptionsSay) {
  // Two rows come back unchanged for different reasons. Spacing "a<==b" would give "a < == b",
  // which reads as < and == instead of <= and =, so the line keeps its own text. In "a//=b" the //
  // starts a comment, which leaves no operator to space.
  const struct {
    Text in;
    FormatOptions options;
    Text out;
  } cases[] = {
      {u"set x=   5+3    *(a*B)", kDefault, u"set x = 5 + 3 * (a * B)"},
      {u"call abc( a,b,c,d,e )", kDefault, u"call abc( a, b, c, d, e )"},
      {u"call abc( a,b,c,d,e )", kNoComma, u"call abc( a,b,c,d,e )"},
      {u"set a = b * (c + (d / e))", kBrackets, u"set a = b * ( c + ( d / e ) )"},
      {u"set x=   5+3    *(a*B)", kOff, u"set x=   5+3    *(a*B)"},
      {u"if(i==3)then", kDefault, u"if (i == 3) then"},
      {u"set a=-1", kDefault, u"set a = -1"},
      {u"call f(-1,-2)", kDefault, u"call f( -1, -2)"},
      {u"return -a", kDefault, u"return - a"},
      {u"method operator + takes Circle c returns Circle", kDefault,
       u"method operator + takes Circle c returns Circle"},
      {u"method  operator+  takes", kDefault, u"method operator+ takes"},
      {u"a==b", kDefault, u"a == b"},
      {u"x->y", kDefault, u"x -> y"},
      {u"set i+=1", kDefault, u"set i += 1"},
      {u"a//=b", kDefault, u"a//=b"},
      {u"a<==b", kDefault, u"a<==b"},
      {u"if a!=b and c>=d or e<=f then", kDefault, u"if a != b and c >= d or e <= f then"},
      {u"set x = y\t\t+ 1", kDefault, u"set x = y\t\t + 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(Normalise(c.in, c.options), c.out) << ToUtf8(c.in);
}

TEST(NormaliserTest, LiteralsComeBackByteForByte) {
  // A backslash takes the next unit with it. In "\\"+t the second backslash is used up by the
  // first, so the quote after it closes the literal and the + outside is spaced; in "\"" the
  // middle quote is escaped and the literal goes on.
  const struct {
    Text in, out;
  } cases[] = {
      {u"call Show(\"x\"+Str(i))", u"call Show(\"x\" + Str(i))"},
      {u"set s=\"a+b=c\"", u"set s = \"a+b=c\""},
      {u"call f(\"a\",\"b\")", u"call f(\"a\", \"b\")"},
      {u"call f(\"a==b // c->d\")", u"call f(\"a==b // c->d\")"},
      // Nothing inside a literal is opened up, not even "if(".
      {u"call f(\"if(x)then\")", u"call f(\"if(x)then\")"},
      // Escaped quotes and backslashes stay inside their literal.
      {u"set s = \"\\\"\"", u"set s = \"\\\"\""},
      {u"set s=\"say \\\"hi\\\"\"+t", u"set s = \"say \\\"hi\\\"\" + t"},
      {u"set s=\"\\\\\"+t", u"set s = \"\\\\\" + t"},
      // Rawcodes are literals too.
      {u"set c = '='", u"set c = '='"},
      {u"set id='A00B'+1", u"set id = 'A00B' + 1"},
      {u"set c = '\\''", u"set c = '\\''"},
      // An unclosed literal runs to the end of the line.
      {u"set c[10]=\"  a+b  ", u"set c[10] = \"  a+b  "},
  };
  for (const auto& c : cases) EXPECT_EQ(Normalise(c.in, kDefault), c.out) << ToUtf8(c.in);
}

// Comments are the writer's: they come back byte for byte, and the code
// around them is spaced as around a literal.
TEST(NormaliserTest, CommentsComeBackByteForByte) {
  const struct {
    Text in, out;
  } cases[] = {
      {u"call f()  // x/y -min/max", u"call f() // x/y -min/max"},
      {u"set a=b/*c-d*/+1", u"set a = b/*c-d*/ + 1"},
      {u"set x=1 // it's a+b", u"set x = 1 // it's a+b"},
      {u"x = a // see http://a.b/c-d?q=1", u"x = a // see http://a.b/c-d?q=1"},
      {u"/* ------ Breath of Fire v1.5 ------ */", u"/* ------ Breath of Fire v1.5 ------ */"},
      {u"/*******", u"/*******"},
      {u"/*x*/", u"/*x*/"},
      {u"/* start of comment", u"/* start of comment"},
      // Commented-out code keeps its strings and its "if(".
      {u"//call f(\"az-blue-lizi.mdl\")", u"//call f(\"az-blue-lizi.mdl\")"},
      {u"x=1/*if(a)then call f(\"a-b\")*/", u"x = 1/*if(a)then call f(\"a-b\")*/"},
      // The word "operator" in a comment does not turn the spacing off.
      {u"set a=b // operator", u"set a = b // operator"},
      // "*/" needs both units outside a comment.
      {u"a*//x", u"a * //x"},
      {u"if a and /*", u"if a and /*"},
  };
  for (const auto& c : cases) EXPECT_EQ(Normalise(c.in, kDefault), c.out) << ToUtf8(c.in);
}

TEST(NormaliserTest, IfAndThenAreOpenedUpKeepingTheirLetters) {
  // The search for "IF(" ignores where a word begins. That lets one rule serve both IF and ELSEIF,
  // and it also opens up a name that merely ends in IF, as in StunTargetIF.
  const struct {
    Text in, out;
  } cases[] = {
      {u"ELSEIF(x)THEN", u"ELSEIF (x) THEN"},
      {u"IF(x)THEN", u"IF (x) THEN"},
      {u"call StunTargetIF(u)", u"call StunTargetIF (u)"},
      {u"If(a)Then", u"If (a) Then"},
  };
  for (const auto& c : cases) EXPECT_EQ(Normalise(c.in, kDefault), c.out) << ToUtf8(c.in);
}

TEST(NormaliserTest, MarkerAndPlaceholderWordsInALineAreJustText) {
  const test::ShieldingTables& tables = test::Shielding();
  const Text& marker = tables.LiteralMarker;
  const Text& placeholder = tables.OperatorPlaceholders.Get(0);
  EXPECT_EQ(Normalise(u"set s=\"a\"+" + marker + u"+\"b\"", kDefault),
            u"set s = \"a\" + " + marker + u" + \"b\"");
  EXPECT_EQ(Normalise(u"set x=" + placeholder + u"+1", kDefault),
            u"set x = " + placeholder + u" + 1");
}

// A normaliser keeps the spacing of lines it met lately: lines that come
// again, and lines that differ only where the lookup does not read (which
// share its place), each get their own spacing, as a fresh normaliser gives
// it, in both styles.
TEST(NormaliserTest, LinesMetAgainGetTheSpacingOfTheirOwnText) {
  // Thirty units: they differ at the eighth, between the places read.
  const Text plus = u"set x=a+bcdefghijklmnopqrstuvwx";
  const Text times = u"set x=a*bcdefghijklmnopqrstuvwx";
  const Text comma = u"set x=a,bcdefghijklmnopqrstuvwx";
  // This is what the first line becomes, so it must come back unchanged when it is itself the
  // input.
  const Text spaced = u"set x = a + bcdefghijklmnopqrstuvwx";
  const Text shortLine = u"x=-1";
  // At 308 units it alternates with a line of four, so a result kept for one length is followed by
  // a very different one.
  const Text longLine = u"set s=" + Text(300, u'a') + u"+b";
  // These are views, so the Text objects above must outlive the sequence.
  const std::vector<TextView> sequence = {plus,     times,     plus,     comma, spaced,
                                          plus,     spaced,    times,    u"",   shortLine,
                                          longLine, shortLine, longLine, comma};
  for (const Style& style : {ClassicStyle(), KovrelStyle()}) {
    // It has to stay outside the line loop: made anew for each line, it would have nothing kept
    // and the comparison would prove nothing.
    LineNormaliser normaliser(kDefault, style);
    for (const TextView line : sequence) {
      LineNormaliser fresh(kDefault, style);
      const Text expected(fresh.ProcessLineGeneral(line));
      EXPECT_EQ(ToUtf8(Text(normaliser.ProcessLineGeneral(line))), ToUtf8(expected))
          << ToUtf8(Text(line));
    }
  }
}

// The reference normaliser's placeholders and shielding.
TEST(OperatorShieldingTest, PlaceholdersAreTwentyDistinctLetterWords) {
  const test::SortedLineList& placeholders = test::Shielding().OperatorPlaceholders;
  // The count is asserted, not just expected, because the loop below reads all twenty places.
  ASSERT_EQ(placeholders.Count(), 20);
  for (int i = 0; i < 20; ++i) {
    const Text& word = placeholders.Get(i);
    ASSERT_EQ(word.size(), 20U);
    for (char16_t unit : word) {
      // Letters alone are out of reach of the operator, comma, bracket and space rules, so a
      // placeholder survives them whole.
      EXPECT_TRUE((unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z'));
    }
    if (i > 0) {
      // Strictly ascending order also proves the words distinct, even ignoring case.
      EXPECT_LT(test::CompareIgnoreCase(placeholders.Get(i - 1), word), 0);
    }
  }
}

TEST(OperatorShieldingTest, SortedListIgnoresCaseForOrderAndDuplicates) {
  test::SortedLineList list;
  for (const char16_t* word : {u"beta", u"Alpha", u"ALPHA", u"gamma", u"BETA", u"Delta"}) {
    list.Add(word);
  }
  // Six words leave four, as ALPHA and BETA meet an equal already held. The spelling added first
  // stays, hence "Alpha" and "beta".
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Get(0), u"Alpha");
  EXPECT_EQ(list.Get(1), u"beta");
  EXPECT_EQ(list.Get(2), u"Delta");
  EXPECT_EQ(list.Get(3), u"gamma");
}

TEST(OperatorShieldingTest, CryptAndDecryptRoundTrip) {
  const test::ShieldingTables& tables = test::Shielding();
  const struct {
    Text in, out;
  } cases[] = {
      {u"a==b", u"a == b"},     {u"x->y", u"x -> y"}, {u"a // b", u"a // b"},
      {u"/*x*/", u" /* x */ "}, {u"<==", u"< == "},   {u"//=", u"//="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(test::DecryptLine(test::CryptLine(c.in)), c.out) << ToUtf8(c.in);
  }
  // Placeholder 0 belongs to ==, the first operator in the table, and both occurrences must be
  // replaced.
  EXPECT_EQ(test::CryptString(u"==", u"a==b==c"), u"a" + tables.OperatorPlaceholders.Get(0) + u"b" +
                                                      tables.OperatorPlaceholders.Get(0) + u"c");
  // A tab ends a run of spaces, so one space survives on each side of it.
  EXPECT_EQ(test::CollapseSpaceRuns(u"a  b \t  c   "), u"a b \t c ");
}

}  // namespace
}  // namespace kovrel
