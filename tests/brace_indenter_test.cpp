#include <gtest/gtest.h>

#include "test_support.h"

namespace kovrel {
namespace {

using test::FormatLines;
using test::Show;

struct ZincCase {
  const char* name;
  std::vector<Text> in;
  std::vector<Text> out;
};

TEST(BraceIndenterTest, MovesBracesOntoTheirOwnLinesAndIndentsByDepth) {
  const ZincCase cases[] = {
      {"the library example",
       {u"//! zinc", u"library Foo {", u"function bar(integer a)->integer {",
        u"if(a>0){return a+1;}", u"}", u"}", u"//! endzinc"},
       {u"//! zinc", u"library Foo", u"{", u"    function bar(integer a) -> integer", u"    {",
        u"        if (a > 0)", u"        {", u"            return a + 1;", u"        }", u"    }",
        u"}", u"//! endzinc"}},
      {"blank lines above a lone closing brace go, those after an opening brace stay",
       {u"//! zinc", u"x {", u"", u"a;", u"", u"  ", u"}"},
       {u"//! zinc", u"x", u"{", u"", u"    a;", u"}"}},
      {"blank lines above a brace cut off the start of a line go too",
       {u"//! zinc", u"a {", u"b {", u"c;", u"", u"}}", u"x.f(function() {", u"y;", u"", u"  ",
        u"}).start(30.0);"},
       {u"//! zinc", u"a", u"{", u"    b", u"    {", u"        c;", u"    }", u"}",
        u"x.f(function()", u"{", u"    y;", u"}", u").start(30.0);"}},
      {"a lone brace on the first line", {u"}", u"//! zinc", u"x"}, {u"}", u"//! zinc", u"x"}},
      {"empty pairs and double braces",
       {u"//! zinc", u"{}", u"{{", u"}}"},
       {u"//! zinc", u"{", u"}", u"{", u"    {", u"    }", u"}"}},
      {"every brace is cut at its place, closing ones first where they come first",
       {u"//! zinc", u"if (x) { a; } else { b; }"},
       {u"//! zinc", u"if (x)", u"{", u"    a;", u"}", u"else", u"{", u"    b;", u"}"}},
      {"a closing brace before an opening one is cut first and counted",
       {u"//! zinc", u"x {", u"a } b { c", u"d"},
       {u"//! zinc", u"x", u"{", u"    a", u"}", u"b", u"{", u"    c", u"    d"}},
      {"a brace followed by a comment",
       {u"//! zinc", u"{ // open", u"}"},
       {u"//! zinc", u"{", u" // open", u"}"}},
      {"braces in comments and literals stay",
       {u"//! zinc", u"// comment {", u"s = \"{\";", u"c = '{';", u"f(); // }", u"/* { */ g();",
        u"x { /* } */ y; }"},
       {u"//! zinc", u"// comment {", u"s = \"{\";", u"c = '{';", u"f(); // }", u"/* { */ g();",
        u"x", u"{", u"    /* } */ y;", u"}"}},
      {"a minus after return is spaced",
       {u"//! zinc", u"function f() -> integer {", u"return -a;", u"}"},
       {u"//! zinc", u"function f() -> integer", u"{", u"    return - a;", u"}"}},
      {"keyword blocks do not count",
       {u"//! zinc", u"function f takes nothing returns nothing", u"call g()", u"endfunction"},
       {u"//! zinc", u"function f takes nothing returns nothing", u"call g()", u"endfunction"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatLines(c.in), c.out) << c.name << "\n" << Show(FormatLines(c.in));
  }
}

TEST(BraceIndenterTest, ASplitLineKeepsAllItsText) {
  Text longLine = u"//! zinc\r\n";
  Text code;
  for (int i = 0; i < 2000; ++i) code += u"{a;}";
  const std::vector<Text> out = FormatLines({u"//! zinc", code});
  Text joined;
  for (size_t i = 1; i < out.size(); ++i) {
    for (char16_t unit : out[i]) {
      if (unit != u' ') joined.push_back(unit);
    }
  }
  EXPECT_EQ(joined, code);
  EXPECT_EQ(out.back(), u"}");
}

TEST(BraceIndenterTest, MultiLineStringsAndBlockCommentsAreNotTouched) {
  const ZincCase cases[] = {
      {"a string over three lines",
       {u"//! zinc", u"function f() {", u"s = \"first {   ", u"   second } a+b", u"third\";",
        u"x=1;", u"}"},
       {u"//! zinc", u"function f()", u"{", u"    s = \"first {   ", u"   second } a+b",
        u"third\";", u"    x = 1;", u"}"}},
      {"lines of a block comment are left as they are, braces and all",
       {u"//! zinc", u"x {", u"/* {", u"  x }", u"  */ y {", u"z;", u"}"},
       {u"//! zinc", u"x", u"{", u"    /* {", u"  x }", u"  */ y {", u"    z;", u"}"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatLines(c.in), c.out) << c.name << "\n" << Show(FormatLines(c.in));
  }
}

}  // namespace
}  // namespace kovrel
