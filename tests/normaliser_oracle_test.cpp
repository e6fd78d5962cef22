/*
 * Checks the one-pass LineNormaliser against the rule-by-rule reference on hand-picked lines, on
 * the lines of three fixture files and on random ones. Each test hands its lines to
 * ExpectSameAsReference, which runs them under three option sets and reports the first difference.
 * The reference supplies the expected text, so a change to a spacing rule has to be made in both
 * forms.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "line_normaliser.h"
#include "reference_normaliser.h"
#include "test_support.h"

namespace kovrel {
namespace {

using test::ToUtf8;

// The one-pass normaliser must give exactly what the rules give when each is
// applied to the whole line in turn.
void ExpectSameAsReference(TextView line) {
  // Spacing is on in all three sets, since with it off the reference returns the line untouched.
  // They cover commas without brackets, brackets without commas, and both.
  for (const FormatOptions& options :
       {FormatOptions{true, false, true}, FormatOptions{true, true, false},
        FormatOptions{true, true, true}}) {
    const Text expected = test::ReferenceNormalise(options, line);
    // The result is copied into a Text while the temporary normaliser still exists. A new one for
    // each call also keeps earlier lines from having any effect.
    const Text actual(LineNormaliser(options).ProcessLineGeneral(line));
    if (actual != expected) {
      ADD_FAILURE() << "line: " << ToUtf8(line) << "\nreference: " << ToUtf8(expected)
                    << "\none pass:  " << ToUtf8(actual) << "\nbrackets " << options.IncludeBrackets
                    << ", comma " << options.IncludeComma;
      return;
    }
  }
}

TEST(NormaliserOracleTest, TrickyLines) {
  const Text lines[] = {
      u"if(i==3)then",
      u"ELSEIF(x)THEN",
      u"call f(-1,-2)",
      u"set a=-1",
      u"return -a",
      u"a<==b",
      u"a//=b",
      u"/*x*/",
      u"x = a // b+c",
      u"x=-(-(- 1))",
      u"a = - - 1",
      u"method operator + takes Circle c returns Circle",
      u"set s = \"\\\"\"",
      u"c='='",
      u"call f(\"a\",\"b\")-1",
      u"f(x)then(y)",
      u"if(\"a\")then",
      u"x=\"unclosed  a+b  ",
      u"set x = y\t\t+ 1",
      u"a ,- b",
      u"a=  -  b",
      u"x->y->z",
      u"*/ a=b /* c=d */ e=f",
      u"\u0131f(x)",
      u"Iİf(x)",
      u"a=''+'\\''",
      u"//",
      u"a/**/b",
      u"x=1 // it's \"a+b\"",
      u"set x = ---=====",
      u"a*/=b",
      u"set i=i++1",
      u"if a~=b then",
      u"call f(<?= id ?>,a+b)",
      u"call f('<?= id ?>',a+b)",
      u"x = - = y",
  };
  for (const Text& line : lines) ExpectSameAsReference(line);
}

TEST(NormaliserOracleTest, EveryLineOfTheFixtures) {
  for (const char* name : {"arena.j", "spells.vj", "orbs.zn"}) {
    std::ifstream file(std::string(KOVREL_TEST_DATA) + "/" + name);
    for (std::string line; std::getline(file, line);) {
      // ReferenceNormalise is specified for a trimmed line, so the indentation comes off first.
      ExpectSameAsReference(TrimView(test::FromUtf8(line)));
    }
  }
}

TEST(NormaliserOracleTest, RandomLines) {
  const TextView pieces[] = {u"if(", u")then", u"IF(", u")THEN", u"=", u"-", u"+", u"*", u"/", u"<",
                             u">", u"!", u",", u"(", u")", u" ", u"  ", u"\"", u"'", u"\\", u"a",
                             u"x1", u"operator", u"//", u"/*", u"*/", u"\t", u"{", u"}",
                             // Foreign text and the neighbouring dialects' operators.
                             u"<?", u"?>", u"?", u"~", u"++",
                             // Past ASCII: units whose low byte is an operator, a
                             // bracket or a quote (one with its high bit set), and a
                             // surrogate pair.
                             u"\u0128", u"\u013D", u"\u0222", u"\uA02D", u"\U0001F600"};
  std::mt19937 random(20261216);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(1, 24);
  // Stopping at the first failure keeps one fault from printing thousands of reports.
  for (int i = 0; i < 20000 && !HasFailure(); ++i) {
    Text line;
    // The length counts pieces, not units, so a line can be longer than 24 units.
    for (int k = length(random); k > 0; --k) line += pieces[pick(random)];
    ExpectSameAsReference(line);
  }
}

}  // namespace
}  // namespace kovrel
