// What a run may be asked for beyond the window's options: the indentation
// unit, no signature block, regions the writer protects, some lines only.

#include <gtest/gtest.h>

#include "kovrel/formatter.h"
#include "test_support.h"

namespace kovrel {
namespace {

using test::FormatText;
using test::TextResult;
using test::ToUtf8;

const Text kBlock = u"\n\n//Code indented using Morvane's Kovrel\n" + DownloadLine() + u"\n";

Text Format(TextView input, const RunSettings& settings) {
  const TextResult result = FormatText(input, settings);
  EXPECT_FALSE(result.change) << ToUtf8(input);
  return result.output;
}

RunSettings Lf() {
  RunSettings settings;
  settings.lineEnd = LineBreak::Lf;
  return settings;
}

TEST(RunSettingsTest, IndentationUnitAndSignature) {
  const Text script =
      u"function f takes nothing returns nothing\nif a then\nset x=1\nendif\nendfunction";
  RunSettings settings = Lf();
  settings.indentUnit = u"\t";
  EXPECT_EQ(Format(script, settings),
            u"function f takes nothing returns nothing\n\tif a then\n\t\tset x = 1\n\tendif\n"
            u"endfunction\n" +
                kBlock);
  settings.indentUnit = u"  ";
  settings.signature = false;
  EXPECT_EQ(Format(script + u"\n//Code indented using Morvane's Kovrel", settings),
            u"function f takes nothing returns nothing\n  if a then\n    set x = 1\n  endif\n"
            u"endfunction\n");
  // Zinc too.
  EXPECT_EQ(Format(u"//! zinc\nlibrary A {\nfunction f() {\nx=1;\n}\n}", settings),
            u"//! zinc\nlibrary A\n{\n  function f()\n  {\n    x = 1;\n  }\n}\n");
}

TEST(RunSettingsTest, RegionsComeOutAsTheyAreAndTheLevelsGoOn) {
  const struct {
    const char* name;
    Text in, out;
  } cases[] = {
      {"a hand-aligned table inside a block",
       u"function f takes nothing returns nothing\n"
       u"// kovrel-format off\n"
       u"set a   = 1  // one\n"
       u"set bcd = 22\n"
       u"//KOVREL-FORMAT On\n"
       u"set x=1\n"
       u"endfunction",
       u"function f takes nothing returns nothing\n"
       u"// kovrel-format off\n"
       u"set a   = 1  // one\n"
       u"set bcd = 22\n"
       u"//KOVREL-FORMAT On\n"
       u"    set x = 1\n"
       u"endfunction\n" +
           kBlock},
      {"blocks opened and closed inside a region are followed",
       u"// kovrel-format off\nfunction f takes nothing returns nothing\nif a then\n"
       u"// kovrel-format on\nset x=1\nendif\nendfunction",
       u"// kovrel-format off\nfunction f takes nothing returns nothing\nif a then\n"
       u"// kovrel-format on\n        set x = 1\n    endif\nendfunction\n" +
           kBlock},
      {"no on: the region runs to the end, blank lines and all, and takes no block",
       u"set x=1\n//  kovrel-format   off\nset y=2\n\n\n",
       u"set x = 1\n//  kovrel-format   off\nset y=2\n\n\n"},
      {"a marker inside a block comment is no marker", u"/*\n// kovrel-format off\n*/\nset x=1",
       u"/*\n// kovrel-format off\n*/\nset x = 1\n" + kBlock},
      // A control character after the words is comment text, a form feed
      // too: the line is no marker.
      {"a marker that ends in a form feed", u"// kovrel-format off\f\nset x=1\n",
       u"// kovrel-format off\f\nset x = 1\n" + kBlock},
      {"a marker that ends in another control character", u"// kovrel-format off\x01\nset x=1\n",
       u"// kovrel-format off\x01\nset x = 1\n" + kBlock},
      {"Zinc: braces in a region are not cut but counted",
       u"//! zinc\nlibrary A {\n// kovrel-format off\nfunction f() { x=1;\n\n}\n"
       u"// kovrel-format on\nfunction g() {\ny=2;\n}\n}",
       u"//! zinc\nlibrary A\n{\n// kovrel-format off\nfunction f() { x=1;\n\n}\n"
       u"// kovrel-format on\n    function g()\n    {\n        y = 2;\n    }\n}\n" +
           kBlock},
  };
  for (const auto& c : cases) {
    const Text once = Format(c.in, Lf());
    EXPECT_EQ(ToUtf8(once), ToUtf8(c.out)) << c.name;
    EXPECT_EQ(ToUtf8(Format(once, Lf())), ToUtf8(once)) << c.name;
  }
}

TEST(RunSettingsTest, SomeLinesOnly) {
  const Text script =
      u"function f takes nothing returns nothing\r\n"  // 1
      u"if a then\r\n"                                 // 2
      u"  if b then\r\n"                               // 3
      u"set x=1\r\n"                                   // 4
      u"call g( 1,2 )\r\n"                             // 5
      u"endif\r\n"                                     // 6
      u"endif\r\n"                                     // 7
      u"endfunction  ";                                // 8, no break
  RunSettings settings = Lf();
  settings.lines = {{4, 5}};
  // Lines 4 and 5 at the depth the whole script gives them (three levels
  // in, although line 3 is indented by hand); every other line byte for
  // byte, no signature removed or added.
  const Text expected =
      u"function f takes nothing returns nothing\r\n"
      u"if a then\r\n"
      u"  if b then\r\n"
      u"            set x = 1\n"
      u"            call g( 1, 2 )\n"
      u"endif\r\n"
      u"endif\r\n"
      u"endfunction  ";
  EXPECT_EQ(ToUtf8(Format(script, settings)), ToUtf8(expected));
  const Text signed_ = u"x=1\n//Code indented using Morvane's Kovrel\ny=2";
  settings.lines = {{1, 1}};
  EXPECT_EQ(ToUtf8(Format(signed_, settings)),
            ToUtf8(u"x = 1\n//Code indented using Morvane's Kovrel\ny=2"));
}

// A control character other than space, tab, LF and CR stays where it
// stands, in both styles: most are code, and VT and FF may be comment text.
TEST(RunSettingsTest, ControlCharactersStayWhereTheyStand) {
  const struct {
    Text in;
    Text classic;
    Text kovrel;
  } cases[] = {
      {u"call f()\x01\n", u"call f()\x01\n", u"call f()\x01\n"},
      {u"\002call f()\n", u"\002call f()\n", u"\002call f()\n"},
      {u"function f takes nothing returns nothing\n\x1bset x=1 \n"
       u"endfunction\n",
       u"function f takes nothing returns nothing\n    \x1bset x = 1\nendfunction\n",
       u"function f takes nothing returns nothing\n    \x1bset x = 1\nendfunction\n"},
      {u"// note\v\f  \n", u"// note\v\f\n", u"// note\v\f\n"},
      {u"\vcall f() // x\f\n", u"\vcall f() // x\f\n", u"\vcall f() // x\f\n"},
      // "//!" and a form feed before "novjass" make no directive: the text
      // after it is code, formatted.
      {u"//!\fnovjass\ncall f(1,2)\n", u"//!\fnovjass\ncall f(1, 2)\n",
       u"//!\fnovjass\ncall f(1, 2)\n"},
      // Zinc cuts after a closing brace: what follows it is a line of its own.
      {u"//! zinc\nlibrary L {\n}\v\n}\f\n", u"//! zinc\nlibrary L\n{\n}\n\v\n}\n\f\n",
       u"//! zinc\nlibrary L {\n}\n\v\n}\n\f\n"},
  };
  for (const auto& c : cases) {
    for (const bool house : {false, true}) {
      RunSettings settings = Lf();
      settings.signature = false;
      if (house) settings.style = KovrelStyle();
      const TextResult once = FormatText(c.in, settings);
      ASSERT_FALSE(once.change) << ToUtf8(c.in);
      EXPECT_EQ(ToUtf8(once.output), ToUtf8(house ? c.kovrel : c.classic)) << ToUtf8(c.in);
      EXPECT_EQ(FormatText(once.output, settings).output, once.output) << ToUtf8(c.in);
    }
  }
  // Taking one out is a change of the code, which the check finds.
  EXPECT_TRUE(FindCodeChange("call f()\x01\n", "call f()\n", RunSettings{}));
  EXPECT_TRUE(FindCodeChange("// a\f\nx\n", "// a\nx\n", RunSettings{}));
  EXPECT_FALSE(FindCodeChange("\vcall f()\n", "call f()\n", RunSettings{}));
  // A VT that ends the text, inside a string left open, stays.
  const TextResult open = FormatText(u"set s = \"a\n\v", Lf());
  EXPECT_FALSE(open.change);
  EXPECT_EQ(ToUtf8(open.output), "set s = \"a\n\v\n");
}

}  // namespace
}  // namespace kovrel
