// What a script's own code says where no setting does: its language and
// its indentation.

#include <gtest/gtest.h>

#include <string>

#include "kovrel/script_traits.h"

namespace kovrel {
namespace {

// A brace counts as a sign of Zinc when it stands on a block line or right below one: "library
// Event" followed by "{" is Zinc, while "x = 1" followed by "{" is not. Where the signs conflict
// JASS wins, so "library A {" with a later endlibrary is Jass.
TEST(ScriptTraitsTest, ZincIsToldByItsBlockLines) {
  const struct {
    const char* name;
    std::string script;
    Language language;
  } cases[] = {
      {"library with a brace", "library A {\n    function f() { x = 1; }\n}\n", Language::Zinc},
      {"library that requires another", "library A requires B, C {\n}\n", Language::Zinc},
      {"a function that returns a type", "function f(integer a) -> integer {\nreturn a;\n}\n",
       Language::Zinc},
      {"a struct", "private struct S {\n    integer x;\n}\n", Language::Zinc},
      {"braces on lines of their own", "library Event\n{\n    private\n    {\n    }\n}\n",
       Language::Zinc},
      {"vJass", "library A\nfunction f takes nothing returns nothing\nendfunction\nendlibrary\n",
       Language::Jass},
      {"plain JASS with globals", "globals\ninteger x = 0\nendglobals\n", Language::Jass},
      {"no blocks at all", "native f takes nothing returns nothing\n", Language::Jass},
      {"signs of both: JASS", "library A {\n}\nendlibrary\n", Language::Jass},
      {"a Zinc section with its marker: JASS with a section",
       "//! zinc\nlibrary A {\n}\n//! endzinc\n", Language::Jass},
      {"braces in strings and comments say nothing",
       "function f takes nothing returns nothing\n// library A {\ncall g(\"struct S {\")\n",
       Language::Jass},
      {"nor in documentation that is not compiled",
       "//! novjass\nlibrary A {\n//! endnovjass\n", Language::Jass},
      {"a brace alone says nothing without a block line above", "x = 1\n{\n", Language::Jass},
  };
  // EXPECT lets the remaining rows run after a wrong one, and the name in the message tells which
  // row failed.
  for (const auto& c : cases) EXPECT_EQ(LanguageOfCode(c.script), c.language) << c.name;
}

// The unit is one step, not the depth of a line: code lines at 3, 6 and 3 spaces give three
// spaces. Where tabs and spaces are mixed the lines are counted, so two tabbed lines beat one at
// four spaces. With nothing indented the answer is four spaces.
TEST(ScriptTraitsTest, TheIndentationIsTheOneMostCodeLinesUse) {
  const struct {
    const char* name;
    std::string script;
    // The script is given as bytes but the unit comes back as UTF-16 Text, so the expected values
    // are u literals.
    Text unit;
  } cases[] = {
      {"nothing indented", "function f takes nothing returns nothing\nendfunction\n", u"    "},
      {"tabs", "function f takes nothing returns nothing\n\tif a then\n\t\tcall g()\n\tendif\n",
       u"\t"},
      {"two spaces", "library L\n  function f\n    call g()\n  endfunction\nendlibrary\n", u"  "},
      {"three spaces", "library L\n   function f\n      call g()\n   endfunction\n", u"   "},
      {"four spaces", "function f\n    if a then\n        call g()\n    endif\nendfunction\n",
       u"    "},
      {"most lines win",
       "function f\n\tcall a()\n\tcall b()\nendfunction\nfunction g\n    call c()\nendfunction\n",
       u"\t"},
      {"lines in comments and strings are not read",
       "function f\n  call g()\n/*\n\t\ta\n\t\tb\n\t\tc\n*/\nendfunction\n", u"  "},
  };
  // In the last row three tabbed lines sit in a block comment against one code line at two spaces;
  // counting them would turn the answer into a tab.
  for (const auto& c : cases) EXPECT_EQ(IndentUnitOfCode(c.script), c.unit) << c.name;
}

}  // namespace
}  // namespace kovrel
