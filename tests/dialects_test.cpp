// Text that is not plain JASS: preprocessor regions, foreign text, Zinc in
// files of its own or between its markers, the neighbouring dialects'
// operators.

#include <gtest/gtest.h>

#include "test_support.h"

namespace kovrel {
namespace {

using test::FormatLines;
using test::Show;

// A row of the tables below. ExpectFormats formats `in` and compares the result line by line with
// `out`, so both hold single lines without line ends, and `name` appears only in failure messages.
struct Case {
  const char* name;
  std::vector<Text> in;
  std::vector<Text> out;
};

// Taking the array by reference lets the compiler deduce N, so a case added to a table is run
// without a count to update. The checks are EXPECT, not ASSERT, so one failing case does not hide
// the ones after it.
template <size_t N>
void ExpectFormats(const Case (&cases)[N]) {
  for (const Case& c : cases) {
    const std::vector<Text> out = FormatLines(c.in);
    EXPECT_EQ(out, c.out) << c.name << "\n" << Show(out);
    // The second run starts from what the first run produced, not from c.out, so it still checks
    // that formatting settles when the first comparison has failed.
    EXPECT_EQ(FormatLines(out), out) << c.name << ": a second run changes it";
  }
}

// The lines after each region matter as much as the region itself. In the first case the open
// quote and `struct Bar` add no level, so `function g` stands four columns in, for the library
// alone. In the external block, `if x then` has no `endif`, yet `x = 1` is still only one level
// deep. The macro's `if` does indent its own `call g()`, but that level ends with the macro and
// `call h()` is back at four columns.
TEST(DialectsTest, TextThatIsNotJassComesBackAsWritten) {
  const Case cases[] = {
      {"a novjass API listing counts no level",
       {u"library L", u"//! novjass", u"  API:", u"    function Foo takes nothing returns nothing",
        u"        if \"unbalanced", u"    struct Bar", u"//! endnovjass", u"function g",
        u"call x( 1,2 )", u"endfunction", u"endlibrary", u"y"},
       {u"library L", u"//! novjass", u"  API:", u"    function Foo takes nothing returns nothing",
        u"        if \"unbalanced", u"    struct Bar", u"//! endnovjass", u"    function g",
        u"        call x( 1, 2 )", u"    endfunction", u"endlibrary", u"y"}},
      {"an external block's body",
       {u"function f", u"//! externalblock extension=lua ObjectMerger $FILENAME$", u"  //! i a=b+c",
        u"if x then", u"//! endexternalblock", u"x=1", u"endfunction"},
       {u"function f", u"//! externalblock extension=lua ObjectMerger $FILENAME$", u"  //! i a=b+c",
        u"if x then", u"//! endexternalblock", u"    x = 1", u"endfunction"}},
      {"a Lua block with if ... end inside a Zinc library",
       {u"//! zinc", u"library Buffs requires Table {", u"<?", u"local slk = require 'slk'",
        u"if x then", u"  local o = slk.ability.Aasl:new(\"a\")", u"end", u"?>", u"function f() {",
        u"x = <?= value ?>+1;", u"}", u"}"},
       {u"//! zinc", u"library Buffs requires Table", u"{", u"<?", u"local slk = require 'slk'",
        u"if x then", u"  local o = slk.ability.Aasl:new(\"a\")", u"end", u"?>",
        u"    function f()", u"    {", u"        x = <?= value ?> + 1;", u"    }", u"}"}},
      {"foreign text inside a line and inside a rawcode",
       {u"function f", u"call BJDebugMsg(<?= name ?>,'<?= id ?>')", u"  <? x = 1 ?>",
        u"endfunction"},
       {u"function f", u"    call BJDebugMsg(<?= name ?>, '<?= id ?>')", u"  <? x = 1 ?>",
        u"endfunction"}},
      {"a text macro's blocks are its users'",
       {u"function f", u"//! textmacro OPEN takes X", u"if $X$ then", u"call g()",
        u"//! endtextmacro", u"call h()", u"endfunction"},
       {u"function f", u"//! textmacro OPEN takes X", u"    if $X$ then", u"        call g()",
        u"//! endtextmacro", u"    call h()", u"endfunction"}},
  };
  ExpectFormats(cases);
}

TEST(DialectsTest, ZincBetweenItsMarkers) {
  // The first case goes from keywords to braces and back, so `globals` after the section must
  // again be indented by its scope. In the second, the commented-out marker switches nothing on:
  // read as Zinc, `x {` would have its brace moved to a line of its own.
  const Case cases[] = {
      {"vJass around one Zinc section keeps keyword indentation",
       {u"library A", u"function f", u"endfunction", u"endlibrary", u"//! zinc",
        u"library B { function g() { x(); } }", u"//! endzinc", u"scope S", u"globals",
        u"endglobals", u"endscope"},
       {u"library A", u"    function f", u"    endfunction", u"endlibrary", u"//! zinc",
        u"library B", u"{", u"    function g()", u"    {", u"        x();", u"    }", u"}",
        u"//! endzinc", u"scope S", u"    globals", u"    endglobals", u"endscope"}},
      {"a marker stands alone on its line", {u"// //! zinc", u"x {"}, {u"// //! zinc", u"x {"}},
      {"an old signature line between blank lines and a brace goes with them",
       {u"//! zinc", u"function f()", u"", u"", u"//Code indented using Morvane's Kovrel", u"{",
        u"x();", u"}"},
       {u"//! zinc", u"function f()", u"{", u"    x();", u"}"}},
  };
  ExpectFormats(cases);
}

TEST(DialectsTest, AZincFileNeedsNoMarker) {
  RunSettings settings;
  // The signature block would be added to the output and spoil the comparison with the exact text
  // below.
  settings.signature = false;
  const Text zinc = u"library L {\nfunction f() {\nif (a) { b(); }\n}\n}\n";
  // `b();` is inside the library, the function and the `if`, so it gets three levels of four
  // spaces, twelve columns. The input has bare \n; \r\n is expected because lineEnd keeps its
  // default.
  const std::string expected =
      "library L\r\n{\r\n    function f()\r\n    {\r\n        if (a)\r\n        {\r\n"
      "            b();\r\n        }\r\n    }\r\n}\r\n";
  // Read as vJass, "function" and "if" open blocks that braces never close.
  EXPECT_NE(test::ToUtf8(test::FormatText(zinc, settings).output), expected);
  // Only the language differs between the two runs, so it alone accounts for the different result.
  settings.language = Language::Zinc;
  const test::TextResult result = test::FormatText(zinc, settings);
  EXPECT_FALSE(result.change);
  EXPECT_EQ(test::ToUtf8(result.output), expected);
}

// The exemption covers the whole line but not its indentation: `call x(i++)` still moves in four
// columns, while in `set a=b<==c` even the plain `=` stays unspaced because of the run after it.
TEST(DialectsTest, TheSpacingNeverChangesACodeToken) {
  // Such a line keeps its spacing; every other line is spaced.
  const Case cases[] = {
      {"cJass increments",
       {u"function f", u"call x(i++)", u"set y=1", u"endfunction"},
       {u"function f", u"    call x(i++)", u"    set y = 1", u"endfunction"}},
      {"runs of - and =",
       {u"set x = ---=====", u"set a=b<==c", u"set d=e*/=f"},
       {u"set x = ---=====", u"set a=b<==c", u"set d=e*/=f"}},
      {"a Lua comparison", {u"if a~=b then", u"endif"}, {u"if a~=b then", u"endif"}},
  };
  ExpectFormats(cases);
}

}  // namespace
}  // namespace kovrel
