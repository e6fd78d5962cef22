// The house style's rules beyond the window's: each keeps every token, and
// formatting its output again gives it back.

#include <gtest/gtest.h>

#include <random>

#include "line_normaliser.h"
#include "test_support.h"

namespace kovrel {
namespace {

using test::FormatText;
using test::FromUtf8;
using test::TextResult;
using test::ToUtf8;

// Spaces one line by itself, with no neighbours handed over, so a run of blanks has nothing to
// line up with and the spacing rules show alone. A new normaliser for each call keeps one case
// from influencing the next.
std::string Spaced(const std::string& line, const FormatOptions& options = {}) {
  LineNormaliser normaliser(options, KovrelStyle());
  const Text in = FromUtf8(line);
  return ToUtf8(normaliser.ProcessLineGeneral(in));
}

// The rows are whole lines without indentation. In "set c=a - -b" the first minus follows a name
// and gets a blank on both sides, while the second follows an operator and joins the b. In "set
// y=Or(a,b)-Return (c)" the minus follows a closing bracket, so it is binary too; JASS tells upper
// from lower case, which makes Or and Return plain names that take no blank before their bracket.
TEST(HouseStyleTest, SpacesCodeLines) {
  // All three options switched on. The blanks just inside a call's brackets then stay, but an
  // empty pair such as "f()" gains none.
  const FormatOptions brackets{true, true, true};
  const struct {
    const char* in;
    const char* out;
    FormatOptions options;
  } cases[] = {
      // A unary minus joins what follows.
      {"call g(-1)", "call g(-1)", {}},
      {"set r=Rect(-768.0,-512.0,1.0,2.0)", "set r = Rect(-768.0, -512.0, 1.0, 2.0)", {}},
      {"return -a", "return -a", {}},
      {"set b=b*-1", "set b = b * -1", {}},
      {"set x=arr[-1]", "set x = arr[-1]", {}},
      {"set c=a - -b", "set c = a - -b", {}},
      {"if -x>0 and not -y<1 then", "if -x > 0 and not -y < 1 then", {}},
      {"set d=f(x)-1", "set d = f(x) - 1", {}},
      {"set e=arr[i]-1", "set e = arr[i] - 1", {}},
      // Blanks before commas, at the end and inside brackets' ends go.
      {"call f(  a , b )", "call f(a, b)", {}},
      {"call g(a,", "call g(a,", {}},
      {"set x = y[ i ]", "set x = y[i]", {}},
      {"call f( a, b )", "call f( a, b )", brackets},
      {"call f()", "call f()", brackets},
      // A keyword keeps one blank before "(", a name none.
      {"if(x)then", "if (x) then", {}},
      {"elseif(x)then", "elseif (x) then", {}},
      {"while(i<5)", "while (i < 5)", {}},
      {"call f (x)", "call f(x)", {}},
      {"return (a+b)", "return (a + b)", {}},
      {"set f=And (a,Not (b))", "set f = And(a, Not(b))", {}},
      {"set y=Or(a,b)-Return (c)", "set y = Or(a, b) - Return(c)", {}},
      // Literals and comments as written.
      {"call f( \"a , b \" , 'A0 ' )  // ( x ,", "call f(\"a , b \", 'A0 ') // ( x ,", {}},
      // Where a blank would join two tokens, the line keeps its spacing.
      {"set x = - = y", "set x = - = y", {}},
  };
  // The second pass starts from what the first one gave, not from the expected text, so a wrong
  // result and an unstable one are reported separately.
  for (const auto& c : cases) {
    const std::string once = Spaced(c.in, c.options);
    EXPECT_EQ(once, c.out) << c.in;
    EXPECT_EQ(Spaced(once, c.options), once) << c.in << ": a second run changes it";
  }
}

// Most lines pass a quick reading that finds nothing a rule would change;
// it must never pass over a line that the full reading changes.
TEST(HouseStyleTest, TheQuickReadingPassesOverNoChange) {
  // The pieces are joined without a separator, so blanks appear only where they are drawn. That
  // gives runs of mixed blanks and tabs, minus signs after brackets, words and operators, and
  // keywords grown together with names, such as "iff". The quoted and comment pieces hold blanks
  // or a minus that must not be taken for code.
  const char* const pieces[] = {" ",    "  ",  "\t",     "-",       "(",  ")", "[",
                                "]",    ",",   "x",      "1",       "if", "f", "return",
                                "and",  "not", "\"a \"", "// c ",   "=",  "*", "'-'",
                                "call", "set", "then",   "exitwhen"};
  // Declared outside the loop over the bracket setting, so the second setting continues the
  // sequence and sees other lines than the first.
  std::mt19937 random(25);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(1, 12);
  for (const bool brackets : {false, true}) {
    FormatOptions options;
    options.IncludeBrackets = brackets;
    // One normaliser serves all 20000 lines of a setting, so anything it might carry over from one
    // line to the next is put to the test as well.
    LineNormaliser normaliser(options, KovrelStyle());
    // Empty, so it offers no line to align with. Passing its address still makes the second call
    // below differ from the first, which passes no neighbours at all.
    const Neighbours none;
    // The comparison inside does not leave the test when it fails. The check for a failure stops
    // the loop after the first bad line, and keeps the loop for the other setting from starting.
    for (int i = 0; i < 20000 && !HasFailure(); ++i) {
      std::string line;
      for (int k = length(random); k > 0; --k) line += pieces[pick(random)];
      // The normaliser is given trimmed lines with something on them. A draw made of blanks alone
      // trims to nothing and is replaced by "x". The trimmed view is copied into a Text within
      // this statement, because the converted line it looks into is a temporary that ends here.
      const Text in = TrimView(FromUtf8(line)).empty() ? u"x" : Text(TrimView(FromUtf8(line)));
      // Copied at once, so that the second call on the same normaliser cannot disturb the first
      // result before the two are compared.
      const Text quick(normaliser.ProcessLineGeneral(in));
      EXPECT_EQ(ToUtf8(quick), ToUtf8(normaliser.ProcessLineGeneral(in, &none))) << line;
    }
  }
}

// The limit is for blank lines between code lines. The four after the function header shrink to
// two, whereas the three inside the string and the three inside the block comment all stay, since
// they belong to the token around them.
TEST(HouseStyleTest, BlankLinesAtMostTwoInARow) {
  RunSettings settings;
  settings.style = KovrelStyle();
  settings.signature = false;
  // The input has LF throughout. No line end is set, and the result comes out in CR LF, the block
  // comment's lines included; the string keeps its bare LFs, because changing them would change
  // its value.
  const Text in =
      u"function f takes nothing returns nothing\n\n\n\n\ncall g()\nset s = \"a\n\n\n\nb\"\n"
      u"/* c\n\n\n\n*/\nendfunction\n";
  const TextResult out = FormatText(in, settings);
  ASSERT_FALSE(out.change);
  EXPECT_EQ(ToUtf8(out.output),
            "function f takes nothing returns nothing\r\n\r\n\r\n    call g()\r\n"
            "    set s = \"a\n\n\n\nb\"\r\n    /* c\r\n\r\n\r\n\r\n    */\r\nendfunction\r\n");
  // Compared with the first output itself, so the second run reads CR LF where the first read LF.
  EXPECT_EQ(FormatText(out.output, settings).output, out.output);
}

// Formats a script and hands back the result after checking two things that the callers rely on:
// the script is not refused, and formatting the result again gives it back unchanged. A case that
// goes through here therefore needs no second run of its own, and a caller may even drop the
// result and use the call for these checks alone. The defaults are four blanks and the house
// style.
std::string Formatted(const std::string& script, Text indent = u"    ",
                      const Style& style = KovrelStyle()) {
  RunSettings settings;
  settings.style = style;
  settings.signature = false;
  // Fixed to LF so that the expected texts can be written with plain "\n", whatever line ends the
  // script comes with.
  settings.lineEnd = LineBreak::Lf;
  settings.indentUnit = indent;
  const TextResult once = FormatText(FromUtf8(script), settings);
  // EXPECT and not ASSERT: gtest's fatal assertions return without a value, which a function
  // returning a string does not allow. After a refusal the rest still runs and a result is still
  // returned.
  EXPECT_FALSE(once.change) << script;
  EXPECT_EQ(ToUtf8(FormatText(once.output, settings).output), ToUtf8(once.output)) << script;
  return ToUtf8(once.output);
}

// The level comes from the code below, not from the line above. "// about f" stands under "library
// L" but above "function f", so it goes to the function's level, and so does "// more" although a
// blank line follows it. With no code line left, as for "// last", the comment goes to the margin.
TEST(HouseStyleTest, CommentLinesTakeTheIndentationOfTheNextCodeLine) {
  const struct {
    const char* name;
    std::string in, out;
    Text indent = u"    ";
  } cases[] = {
      {"before an opener, inside, before a closer",
       "library L\n// about f\n   // more\n\nfunction f takes nothing returns nothing\n"
       "        // inside\nif a then\ncall g()\n  // before the closer\nendif\n"
       "// at the end\nendfunction\nendlibrary\n",
       "library L\n    // about f\n    // more\n\n    function f takes nothing returns nothing\n"
       "        // inside\n        if a then\n            call g()\n            // before the closer\n"
       "        endif\n    // at the end\n    endfunction\nendlibrary\n"},
      {"with tabs", "function f takes nothing returns nothing\n    // c\ncall g()\nendfunction\n",
       "function f takes nothing returns nothing\n\t// c\n\tcall g()\nendfunction\n", u"\t"},
      {"at the end of the text",
       "function f takes nothing returns nothing\nendfunction\n   // last\n",
       "function f takes nothing returns nothing\nendfunction\n// last\n"},
      {"a Zinc block",
       "//! zinc\nlibrary L {\n// c\nfunction f() {\n      // d\nx();\n}\n}\n//! endzinc\n",
       "//! zinc\nlibrary L {\n    // c\n    function f() {\n        // d\n        x();\n    }\n}\n"
       "//! endzinc\n"},
      {"a doc block moves whole, its text as it was",
       "function f takes nothing returns nothing\n  /**\n   * Does g.\n   *   twice\n   */\n"
       "call g()\nendfunction\n",
       "function f takes nothing returns nothing\n    /**\n     * Does g.\n     *   twice\n     "
       "*/\n"
       "    call g()\nendfunction\n"},
      {"a block comment moved left, by tabs; a line short of blanks stops at the margin",
       "function f takes nothing returns nothing\n            /* a\n              b\n   c */\n"
       "endfunction\n",
       "function f takes nothing returns nothing\n\t/* a\n\t  b\nc */\nendfunction\n", u"\t"},
      {"a Zinc block comment after code",
       "//! zinc\nlibrary L {\nfunction f() {\nx(); /* one\n   two */\n}\n}\n//! endzinc\n",
       "//! zinc\nlibrary L {\n    function f() {\n        x(); /* one\n           two */\n    "
       "}\n}\n"
       "//! endzinc\n"},
      {"a comment inside a string is the string's",
       "function f takes nothing returns nothing\nset s = \"a\n   // b\"\nendfunction\n",
       "function f takes nothing returns nothing\n    set s = \"a\n   // b\"\nendfunction\n"},
  };
  // The indent is part of each case because a tab and four blanks must both give the right columns
  // inside a comment, not just at its start.
  for (const auto& c : cases) EXPECT_EQ(Formatted(c.in, c.indent), c.out) << c.name;
}

// A comment line before a closer: written deeper than the closer it is the
// body's last line, at the closer's depth it goes with the closer.
TEST(HouseStyleTest, CommentLinesBeforeACloserStayWhereTheirDepthPutsThem) {
  // The depths compared are those in the input, before either line is moved. In the branch case
  // "//if b then" stands at 4 and "else" at 2, so the comment is the body's and goes to 8; "// the
  // other way" stands at 2 like the "else" and goes with it to 4. "// done" and "endfunction" both
  // stand at 0 and stay there. The blanks after the "//" are the comment's own text and are not
  // touched.
  const struct {
    const char* name;
    std::string in, out;
    Text indent = u"    ";
  } cases[] = {
      {"the last line of a loop body",
       "function f takes nothing returns nothing\n    loop\n        call g()\n"
       "        //call SuicideSleep(1)\n    endloop\nendfunction\n",
       "function f takes nothing returns nothing\n    loop\n        call g()\n"
       "        //call SuicideSleep(1)\n    endloop\nendfunction\n"},
      {"a banner under an if and at the end of its body",
       "function f takes nothing returns nothing\nif raceid == RACE_HUMAN then\n"
       "    //----\n    call g()\n    //----\nendif\nendfunction\n",
       "function f takes nothing returns nothing\n    if raceid == RACE_HUMAN then\n"
       "        //----\n        call g()\n        //----\n    endif\nendfunction\n"},
      {"a commented-out block at the end of a branch, and one at the closer's depth",
       "function f takes nothing returns nothing\n  if a then\n    call g()\n    //if b then\n"
       "    //    call h()\n    //endif\n  // the other way\n  else\n    call k()\n"
       "  endif\n// done\nendfunction\n",
       "function f takes nothing returns nothing\n    if a then\n        call g()\n"
       "        //if b then\n        //    call h()\n        //endif\n    // the other way\n"
       "    else\n        call k()\n    endif\n// done\nendfunction\n"},
      {"tabs count as four columns",
       "function f takes nothing returns nothing\n\tcall g()\n\t// last\nendfunction\n",
       "function f takes nothing returns nothing\n\tcall g()\n\t// last\nendfunction\n", u"\t"},
      {"inside an empty Zinc block",
       "//! zinc\nlibrary L {\n    function f() {\n        // nothing yet\n    }\n}\n//! endzinc\n",
       "//! zinc\nlibrary L {\n    function f() {\n        // nothing yet\n    }\n}\n//! endzinc\n"},
      {"a Zinc comment at the brace's depth goes with the brace",
       "//! zinc\nlibrary L {\nfunction f() {\nx();\n// after f\n}\n}\n//! endzinc\n",
       "//! zinc\nlibrary L {\n    function f() {\n        x();\n    // after f\n    }\n}\n"
       "//! endzinc\n"},
  };
  // Several of these inputs are already in their final form. They show that a comment at the end
  // of a body is not pulled out to its closer.
  for (const auto& c : cases) EXPECT_EQ(Formatted(c.in, c.indent), c.out) << c.name;
  // The window's rules leave comment lines where they stand.
  EXPECT_EQ(Formatted("function f takes nothing returns nothing\ncall g()\n  // x\nendfunction\n",
                      u"    ", ClassicStyle()),
            "function f takes nothing returns nothing\n    call g()\n  // x\nendfunction\n");
}

// A Zinc statement's further lines stand one level in: after a line that
// stops short, inside brackets left open, and a chained call on a line of
// its own; the statement an "if (...)", "else", "while (...)" or "for (...)"
// governs without a brace stands one level deeper than its header.
TEST(HouseStyleTest, ZincStatementsGoOnAndBodiesWithoutBracesStandIn) {
  // Levels add up. In "if (a)", "x = 1 +", "2;" the body stands one level in and its continuation
  // two. Once a statement ends, all headers waiting for it end too: after "z();" under two nested
  // ifs the "while" is back at the start. A line that begins with the closing bracket returns to
  // its statement's level, and a function literal indents its body once, not once for the call and
  // again for the brace.
  const struct {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"a chained call under the expression it continues",
       "all = PlayerData.all()\n.merge(PlayerData.withClass(2));\nnext();\n",
       "all = PlayerData.all()\n    .merge(PlayerData.withClass(2));\nnext();\n"},
      {"inside brackets left open, until they close",
       "g(a, b\nc, d);\nh(x\n);\nnext();\n", "g(a, b\n    c, d);\nh(x\n);\nnext();\n"},
      {"a function literal inside a call is a block, not a continuation",
       "t.start(1.0, function() {\nx();\n});\nnext();\n",
       "t.start(1.0, function() {\n    x();\n});\nnext();\n"},
      {"if, else if and else without braces",
       "if (a)\nx();\nelse if (b)\nw();\nelse\ny();\nnext();\n",
       "if (a)\n    x();\nelse if (b)\n    w();\nelse\n    y();\nnext();\n"},
      {"nested headers, while and for",
       "if (a)\nif (b)\nz();\nwhile (i < 3)\ni += 1;\nfor (0 <= i < 3)\ng(i);\nnext();\n",
       "if (a)\n    if (b)\n        z();\nwhile (i < 3)\n    i += 1;\nfor (0 <= i < 3)\n    g(i);\n"
       "next();\n"},
      {"a body over two lines",
       "if (a)\nx = 1 +\n2;\nnext();\n", "if (a)\n    x = 1 +\n        2;\nnext();\n"},
      {"a header with its brace below is a block",
       "if (a)\n{\nx();\n}\nnext();\n", "if (a) {\n    x();\n}\nnext();\n"},
      {"a header with its statement on its line governs nothing below",
       "if (a) x();\nnext();\n", "if (a) x();\nnext();\n"},
  };
  // The fragments are written as if at the margin, which keeps the table readable. Each is wrapped
  // in a Zinc function here, and its expected text is moved in by one level to match.
  for (const auto& c : cases) {
    const std::string head = "//! zinc\nfunction f() {\n";
    std::string out;
    // Goes from line feed to line feed. For "if (a)\n    x();\n" the first line ends at 6, the
    // next starts at 7 and ends at 15, and 16 is the size, which ends the loop. Each expected text
    // must end in a line feed: without one, find gives npos, npos + 1 wraps round to 0 and the
    // loop starts over for good.
    for (size_t at = 0, end; at < c.out.size(); at = end + 1) {
      end = c.out.find('\n', at);
      // The four blanks go before every line, an empty one too, while the formatter leaves blank
      // lines bare. Expected texts in this table therefore hold no blank lines.
      out += "    " + c.out.substr(at, end - at) + "\n";
    }
    // The closing brace is at the margin again, so a case that left a level open would also show
    // in the lines after it.
    EXPECT_EQ(Formatted(head + c.in + "}\n//! endzinc\n"), head + out + "}\n//! endzinc\n")
        << c.name;
  }
  // The window's rules indent by braces alone.
  EXPECT_EQ(Formatted("//! zinc\nfunction f()\n{\nif (a)\nx();\n}\n//! endzinc\n", u"    ",
                      ClassicStyle()),
            "//! zinc\nfunction f()\n{\n    if (a)\n    x();\n}\n//! endzinc\n");
}

// Shapes whose output changed again when formatted again: each settles in
// one run under every style (Formatted checks that).
TEST(HouseStyleTest, ShapesThatTookTwoRunsSettleInOne) {
  // Two variants that differ from the house style in a single key each, so a script that fails
  // under one of them points at that key.
  Style columns = KovrelStyle();
  columns.alignment = Style::Alignment::Columns;
  Style ownLine = KovrelStyle();
  ownLine.braces = Style::Braces::OwnLine;
  // Most of these turn on runs of blanks that line up in the input but not after indentation. In
  // the first case both "// first" and "// second" stand at column 24. The return line then moves
  // by 4 and the next by 1, which would put the comments at 28 and 25. The first run must drop the
  // blanks before "// first" at once; kept, they would line up with nothing and a second run would
  // take them out. The other two comments share column 25 and stay.
  const struct {
    const char* name;
    std::string in, out;  // out: in the house style
  } cases[] = {
      {"a Zinc return over lines ending in lined-up comments",
       "//! zinc\nlibrary L {\nfunction f(integer a, integer b) -> boolean {\n"
       "    return a > 0 &&     // first\n           b > 0 &&     // second\n"
       "           a < b;       // third\n}\n}\n//! endzinc\n",
       "//! zinc\nlibrary L {\n    function f(integer a, integer b) -> boolean {\n"
       "        return a > 0 && // first\n            b > 0 &&     // second\n"
       "            a < b;       // third\n    }\n}\n//! endzinc\n"},
      {"a call's arguments over lines, and the bracket that ends it",
       "//! zinc\nfunction f() {\n    g(aaa,   // one\n      bb,    // two\n      c      // three\n"
       "    );     // end\n}\n//! endzinc\n",
       "//! zinc\nfunction f() {\n    g(aaa, // one\n        bb,    // two\n        c      // three\n"
       "    ); // end\n}\n//! endzinc\n"},
      {"a lined-up double blank before &&",
       "//! zinc\nfunction f() -> boolean {\n    return aaaa > 0  &&\n           b    > 0  && c;\n"
       "}\n//! endzinc\n",
       "//! zinc\nfunction f() -> boolean {\n    return aaaa > 0 &&\n        b > 0 && c;\n}\n"
       "//! endzinc\n"},
      {"a keyword line after a Zinc section is no row of a table with it (a fuzzer finding)",
       "//! zinc\nxxxxxxx = 1; {}\n//! endzinc\n// note\nset a   = 1\n",
       "//! zinc\nxxxxxxx = 1; {\n}\n//! endzinc\n// note\nset a = 1\n"},
      {"a comment line above a closer the splitter cuts (a fuzzer finding)",
       "//! zinc\nlibrary X {\ntge {\nx(a\n//c\n})\n}\n//! endzinc\n",
       "//! zinc\nlibrary X {\n    tge {\n        x(a\n    //c\n    })\n}\n//! endzinc\n"},
      {"a string holding an LF in a CR LF text",
       "function f takes nothing returns nothing\r\nset s = \"a\n\r\nb\"\r\ncall g()\r\nendfunction\r\n",
       "function f takes nothing returns nothing\n    set s = \"a\n\r\nb\"\n    call g()\nendfunction\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Formatted(c.in), c.out) << c.name;
    // The result is dropped on purpose: Formatted itself reports a refusal or a second run that
    // changes something. These styles have no expected text in the table, so a change in what they
    // produce goes unnoticed here as long as it is stable. Tabs are used to try other widths than
    // the comparison above.
    for (const Style& style : {ClassicStyle(), columns, ownLine}) Formatted(c.in, u"\t", style);
  }
}

// Rules no other case names: a stray Zinc brace changes no level, a "//!"
// comment after a brace stays with it (cut off, it would be a directive),
// and a blank line after a comment line that waits for its code line stays.
TEST(HouseStyleTest, StrayBracesDirectivesAndHeldBlankLines) {
  // After "library A" is closed the level is 0, and the extra brace must not take it below:
  // "function g" still starts at the margin and its body one level in. In the second case the
  // comment follows the brace in both styles, on the line of the "if" in one and on the brace's
  // own line in the other.
  const struct {
    const char* name;
    std::string in, out;  // out: in the house style
    std::string classic;  // and in the classic style, where it differs
  } cases[] = {
      {"a stray Zinc brace",
       "//! zinc\nlibrary A {\n}\n}\nfunction g() {\nx = 1;\n}\n//! endzinc\n",
       "//! zinc\nlibrary A {\n}\n}\nfunction g() {\n    x = 1;\n}\n//! endzinc\n",
       "//! zinc\nlibrary A\n{\n}\n}\nfunction g()\n{\n    x = 1;\n}\n//! endzinc\n"},
      {"a //! comment after a brace",
       "//! zinc\nfunction f() {\nif (a) { //! note\nx = 1;\n}\n}\n//! endzinc\n",
       "//! zinc\nfunction f() {\n    if (a) { //! note\n        x = 1;\n    }\n}\n//! endzinc\n",
       "//! zinc\nfunction f()\n{\n    if (a)\n    { //! note\n        x = 1;\n    }\n}\n"
       "//! endzinc\n"},
      {"a blank line after a comment line that waits",
       "function f takes nothing returns nothing\n// c\n\ncall x()\nendfunction\n",
       "function f takes nothing returns nothing\n    // c\n\n    call x()\nendfunction\n", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Formatted(c.in), c.out) << c.name;
    // An empty classic text means that the case is not run in that style at all.
    if (!c.classic.empty()) {
      EXPECT_EQ(Formatted(c.in, u"    ", ClassicStyle()), c.classic) << c.name;
    }
  }
}

TEST(HouseStyleTest, NoLineEndsInABlankButInsideAString) {
  EXPECT_EQ(Formatted("function f takes nothing returns nothing  \n   \n// c   \n/* d   \n e  */\n"
                      "set s = \"a  \nb\"\nendfunction\n"),
            "function f takes nothing returns nothing\n\n    // c\n    /* d\n     e  */\n"
            "    set s = \"a  \nb\"\nendfunction\n");
}

// A run of blanks survives if the token after it shares a column with a nearby line, and shrinks
// to one blank otherwise. Comment lines and single blank lines do not part the lines compared; two
// blank lines, a change of level, a brace or a continued statement do.
TEST(HouseStyleTest, AlignedTokensKeepTheirPlaces) {
  // Tokens may also share their end: in "=   6" above "=  12" the numbers end in one column. A
  // single blank stays where it lines up with a longer run, as after ABOMINATION, but two single
  // blanks, as in "f( a )" above "g( b )", make no table. Where the blank after "(" goes, the
  // closing bracket gets it back: SHADE has 7 blanks before it and then 8, ABOMINATION 1 and then
  // 2, so the bracket keeps its column.
  const struct {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"aligned declarations and a trailing comment",
       "globals\nprivate constant integer SILENCE            = 'U000'\n"
       "private constant integer STUN_ID            = 'B001' // the stun\n"
       "private real           x=1.0             // a note\nendglobals\n",
       "globals\n    private constant integer SILENCE            = 'U000'\n"
       "    private constant integer STUN_ID            = 'B001' // the stun\n"
       "    private real x = 1.0 // a note\nendglobals\n"},
      {"a table of set lines with comments",
       "function f takes nothing returns nothing\nset udg_Cost[1]   =  100   // footman\n"
       "set udg_Cost[10]  = 1500   // knight\nendfunction\n",
       "function f takes nothing returns nothing\n    set udg_Cost[1]   =  100   // footman\n"
       "    set udg_Cost[10]  = 1500   // knight\nendfunction\n"},
      {"a name lined up with the text inside the quotes above and below",
       "globals\nconstant integer COPTER   = 'hgyr'\nconstant integer GYRO     =  COPTER\n"
       "constant integer KNIGHT   = 'hkni'\nendglobals\n",
       "globals\n    constant integer COPTER   = 'hgyr'\n    constant integer GYRO     =  COPTER\n"
       "    constant integer KNIGHT   = 'hkni'\nendglobals\n"},
      {"numbers lined up by their ends",
       "globals\nconstant integer   bj_MAX_INVENTORY  =   6\nconstant integer   bj_MAX_PLAYERS    =  12\n"
       "set M1    =    60\nset M2    =   120\nendglobals\n",
       "globals\n    constant integer   bj_MAX_INVENTORY  =   6\n"
       "    constant integer   bj_MAX_PLAYERS    =  12\n    set M1    =    60\n    set M2    =   120\n"
       "endglobals\n"},
      {"a common.j-style native block",
       "native GetUnitX      takes unit whichUnit returns real   // x\n"
       "native GetUnitY      takes unit whichUnit returns real   // y\n",
       "native GetUnitX      takes unit whichUnit returns real   // x\n"
       "native GetUnitY      takes unit whichUnit returns real   // y\n"},
      {"the longest line's single blank lines the others up, its own runs kept",
       "globals\nconstant real      bj_CINEMODE_VOLUME_AMBIENTSOUNDS = 1.00\n"
       "constant real      bj_CINEMODE_VOLUME_FIRE          = 0.60\nendglobals\n"
       "native OrderId         takes string  orderIdString returns integer\n"
       "native OrderId2String  takes integer orderId       returns string\n"
       "function f takes nothing returns nothing\nset l = l + 4 * (c_chimaera + c_bear)\n"
       "set l = l + 5 *  c_hero3\nendfunction\n",
       "globals\n    constant real      bj_CINEMODE_VOLUME_AMBIENTSOUNDS = 1.00\n"
       "    constant real      bj_CINEMODE_VOLUME_FIRE          = 0.60\nendglobals\n"
       "native OrderId         takes string  orderIdString returns integer\n"
       "native OrderId2String  takes integer orderId       returns string\n"
       "function f takes nothing returns nothing\n    set l = l + 4 * (c_chimaera + c_bear)\n"
       "    set l = l + 5 *  c_hero3\nendfunction\n"},
      {"a table's closing brackets keep their column; blanks after an opening bracket go",
       "function f takes nothing returns nothing\ncall SetAssaultGroup( 0, 9, SHADE       )\n"
       "call SetAssaultGroup( 1, 9, ABOMINATION )\ncall SetAssaultGroup( 2, 9, GHOUL       )\n"
       "call f( a )\ncall g( b )\nendfunction\n",
       "function f takes nothing returns nothing\n    call SetAssaultGroup(0, 9, SHADE        )\n"
       "    call SetAssaultGroup(1, 9, ABOMINATION  )\n    call SetAssaultGroup(2, 9, GHOUL        )\n"
       "    call f(a)\n    call g(b)\nendfunction\n"},
      {"a line met again reads its own neighbours",
       "//! zinc\nxethod mmat off\nset a   = 1\nif x/then\nmethod mmat off\nset a   = 1\nif x "
       "then\n",
       "//! zinc\nxethod mmat off\nset a = 1\nif x / then\nmethod mmat off\nset a = 1\nif x "
       "then\n"},
      {"a run that lines up with nothing goes",
       "function f takes nothing returns nothing\nset a    = 1\ncall g()\nendfunction\n",
       "function f takes nothing returns nothing\n    set a = 1\n    call g()\nendfunction\n"},
      {"a table whose rows are documented: comment lines and single blank lines between rows",
       "globals\n    // the camera's speed\n    constant real     bj_DEBUG_CAMFIELD_SPEED     = 0\n"
       "    // its height\n    // (two lines)\n    constant integer  bj_HEIGHT                   = 1\n"
       "\n    constant real     bj_X                        = 2\nendglobals\n",
       "globals\n    // the camera's speed\n    constant real     bj_DEBUG_CAMFIELD_SPEED     = 0\n"
       "    // its height\n    // (two lines)\n    constant integer  bj_HEIGHT                   = 1\n"
       "\n    constant real     bj_X                        = 2\nendglobals\n"},
      {"a Zinc table whose rows are documented",
       "//! zinc\nlibrary L {\n// the speed\nconstant real     SPEED     = 0;\n// the height\n"
       "constant integer  HEIGHT    = 1;\n\nconstant real     X         = 2;\n}\n//! endzinc\n",
       "//! zinc\nlibrary L {\n    // the speed\n    constant real     SPEED     = 0;\n"
       "    // the height\n    constant integer  HEIGHT    = 1;\n\n    constant real     X         = 2;\n"
       "}\n//! endzinc\n"},
      {"two blank lines in a row end a table",
       "globals\nconstant real     A     = 0\n\n\nconstant integer  BB    = 1\nendglobals\n",
       "globals\n    constant real A = 0\n\n\n    constant integer BB = 1\nendglobals\n"},
      {"every column a line shares with the rows around it, across a blank line",
       "native DoAiScriptDebug      takes nothing                               returns boolean\n"
       "\nnative GetAiPlayer          takes nothing                               returns integer\n"
       "native GetUnitCount         takes integer unitid                        returns integer\n"
       "native GetPlayerUnitTypeCount takes player p, integer unitid            returns integer\n"
       "native GetUnitCountDone     takes integer unitid                        returns integer\n"
       "native GetTownUnitCount     takes integer id, integer tn, boolean dn    returns integer\n",
       "native DoAiScriptDebug      takes nothing                               returns boolean\n"
       "\nnative GetAiPlayer          takes nothing                               returns integer\n"
       "native GetUnitCount         takes integer unitid                        returns integer\n"
       "native GetPlayerUnitTypeCount takes player p, integer unitid            returns integer\n"
       "native GetUnitCountDone     takes integer unitid                        returns integer\n"
       "native GetTownUnitCount     takes integer id, integer tn, boolean dn    returns integer\n"},
      {"a struct's members with a method between keep their table",
       "struct S\npublic string icon              = \"\"\n// the title\n"
       "public string title             = \"\"\nendstruct\n",
       "struct S\n    public string icon              = \"\"\n    // the title\n"
       "    public string title             = \"\"\nendstruct\n"},
      {"no alignment across levels",
       "function f takes nothing returns nothing\n    if  a then\n    set n = "
       "1\nendif\nendfunction\n",
       "function f takes nothing returns nothing\n    if a then\n        set n = 1\n    endif\n"
       "endfunction\n"},
      {"Zinc: declarations and assignments; not across a brace or a continued line",
       "//! zinc\nlibrary L {\nconstant integer A     = 1;   // one\nconstant integer BBBB  = 22;  "
       "// two\nfunction f() {  x    = 1; }\nyyyy = 2 +\n  z    * 3;\n}\n",
       "//! zinc\nlibrary L {\n    constant integer A     = 1;   // one\n"
       "    constant integer BBBB  = 22;  // two\n    function f() {\n        x = 1;\n    }\n"
       "    yyyy = 2 +\n        z * 3;\n}\n"},
  };
  // Where a table is expected to stay, losing one blank fails the case, and so does keeping one
  // where the run lines up with nothing.
  for (const auto& c : cases) EXPECT_EQ(Formatted(c.in), c.out) << c.name;
}

// Here the formatter makes the columns instead of keeping those it finds, so runs of blanks in the
// input have no say. Unlike a table that is kept, a run of declarations ends at a single blank
// line or a comment line.
TEST(HouseStyleTest, ColumnsLineUpDeclarationsAndTrailingComments) {
  Style style = KovrelStyle();
  style.alignment = Style::Alignment::Columns;
  // The longest entry sets the column. "private constant integer" has 24 characters, so "private
  // constant real" with 21 gets four blanks before its name. "unit array u" takes part in the
  // names but has no "=", which parts the values: "i = 5" keeps one blank. For comments the
  // longest code counts: "local unit    whichUnit = null" has 30 characters, so "call g()" with 8
  // gets 23 blanks. The "//" inside a string is not a comment and is passed over.
  const struct {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"names and = over consecutive declarations, comments after the longest code",
       "globals\nprivate constant integer SILENCE='U000' // the silence\n"
       "private constant real STUN_TIME   =   2.0 // seconds\nunit array u\ninteger i=5\n"
       "endglobals\n",
       "globals\n    private constant integer SILENCE   = 'U000' // the silence\n"
       "    private constant real    STUN_TIME = 2.0    // seconds\n"
       "    unit array               u\n    integer                  i = 5\nendglobals\n"},
      {"statements take part with their comments only",
       "function f takes nothing returns nothing\nlocal integer a = 1\n"
       "local unit whichUnit = null // the unit\ncall g() // why\nset a = \"//\" // because\n"
       "endfunction\n",
       "function f takes nothing returns nothing\n    local integer a         = 1\n"
       "    local unit    whichUnit = null // the unit\n    call g()                       // why\n"
       "    set a = \"//\"                   // because\nendfunction\n"},
      {"a blank line, a comment line and a new level end a run",
       "globals\ninteger a = 1\n\ninteger bbbb = 2\n// c\nreal cc = 3.0\nendglobals\n"
       "function f takes nothing returns nothing\nlocal real x = 0.0\nendfunction\n",
       "globals\n    integer a = 1\n\n    integer bbbb = 2\n    // c\n    real cc = "
       "3.0\nendglobals\n"
       "function f takes nothing returns nothing\n    local real x = 0.0\nendfunction\n"},
      {"runs of blanks collapse first; lines that look like declarations but are not",
       "globals\ninteger     a    = 1\nconstant native GetX takes nothing returns real\n"
       "integer b=2 // two\nendglobals\n",
       "globals\n    integer a = 1\n    constant native GetX takes nothing returns real\n"
       "    integer b = 2 // two\nendglobals\n"},
      {"Zinc declarations", "//! zinc\nlibrary L {\ninteger a=1; // a\nreal bb; // b\n}\n",
       "//! zinc\nlibrary L {\n    integer a = 1; // a\n    real    bb;    // b\n}\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Formatted(c.in, u"    ", style), c.out) << c.name;
}

// Lines are both joined and cut to get there. A brace on a line of its own goes up to its header,
// and "else" goes up to the brace before it. "function f() { if (a) { b(); } }" is cut into five
// lines, one for each opener, statement and closer.
TEST(HouseStyleTest, ZincBracesEndTheLinesThatOpenBlocks) {
  // A "while" goes up to the brace only if that brace closes a "do" block; after an "if" block it
  // begins a loop of its own. A brace below a header that ends in a comment has to stay where it
  // is, since moved up it would become part of the comment. A line without a semicolon, such as
  // the "#define", does not count as unfinished, so the line below is not moved in.
  const struct {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"a library and a function, from own lines",
       "//! zinc\nlibrary L requires T\n{\nfunction f()\n{\nx();\n}\n}\n",
       "//! zinc\nlibrary L requires T {\n    function f() {\n        x();\n    }\n}\n"},
      {"one line cut", "//! zinc\nfunction f() { if (a) { b(); } }\n",
       "//! zinc\nfunction f() {\n    if (a) {\n        b();\n    }\n}\n"},
      {"else, do ... while, an anonymous function",
       "//! zinc\nfunction f() {\nif (a) {\nb();\n}\nelse\n{\nc();\n}\ndo {\ni += 1;\n}\n"
       "while (i < 5);\nwhile (x) {\ny();\n}\nt.start(0.1, function() "
       "{\nz();\n}).start(30.0);\n}\n",
       "//! zinc\nfunction f() {\n    if (a) {\n        b();\n    } else {\n        c();\n    }\n"
       "    do {\n        i += 1;\n    } while (i < 5);\n    while (x) {\n        y();\n    }\n"
       "    t.start(0.1, function() {\n        z();\n    }).start(30.0);\n}\n"},
      {"a brace after a comment stays on its line", "//! zinc\nfunction f() // note\n{\nx();\n}\n",
       "//! zinc\nfunction f() // note\n{\n    x();\n}\n"},
      {"a while after a block that is no do loop starts its own line",
       "//! zinc\nfunction f() {\nif (a) { b(); }\nwhile (c) { d(); }\n}\n",
       "//! zinc\nfunction f() {\n    if (a) {\n        b();\n    }\n    while (c) {\n        "
       "d();\n"
       "    }\n}\n"},
      {"a statement over lines, its closing bracket back",
       "//! zinc\nfunction f() {\nif (a &&\nb) {\nx = g(1,\n2) +\n3;\n}\ny = h(\n);\n}\n",
       "//! zinc\nfunction f() {\n    if (a &&\n        b) {\n        x = g(1,\n            2) +\n"
       "            3;\n    }\n    y = h(\n    );\n}\n"},
      {"lines without a semicolon that do not stop short",
       "//! zinc\nlibrary L requires T\n{\n#define A \"a\"\nif (b) c();\nd();\n}\n",
       "//! zinc\nlibrary L requires T {\n    #define A \"a\"\n    if (b) c();\n    d();\n}\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Formatted(c.in), c.out) << c.name;
}

// Dropping blank lines and joining brackets to braces depend on each other. If the dropped line
// still parted the two, the first run would leave "}" and ").go();" on neighbouring lines and the
// second would join them, which the check inside Formatted would report.
TEST(HouseStyleTest, WithNoBlankLinesKeptABlankLinePartsNoBraces) {
  Style style = KovrelStyle();
  style.maxBlankLines = 0;
  EXPECT_EQ(
      Formatted("//! zinc\nfunction f() {\nt.start(1.0, function() {\nx();\n}\n\n).go();\n}\n",
                u"    ", style),
      "//! zinc\nfunction f() {\n    t.start(1.0, function() {\n        x();\n    }).go();\n}\n");
}

// With no line cut or joined, one line can open or close several blocks, and the indentation has
// to count them all. "if (a) { b(); }" opens and closes one, so the level after it is unchanged.
TEST(HouseStyleTest, ZincBracesStayWhereTheyStand) {
  Style style = KovrelStyle();
  style.braces = Style::Braces::Keep;
  // In the second case the first line opens two blocks, so "x();" stands at 8. The line "}); }"
  // closes both, but only the closer it begins with moves the line itself, which puts it at 4; the
  // later one counts for the lines below. The brace before "else" then has nothing to close and
  // leaves the level at 0, and the one after it puts "y();" at 4.
  const struct {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"K&R and own lines mixed",
       "//! zinc\nlibrary L {\nfunction f()\n{\nif (a) { b(); }\nelse {\nc();\n}\n}\n}\n",
       "//! zinc\nlibrary L {\n    function f()\n    {\n        if (a) { b(); }\n        else {\n"
       "            c();\n        }\n    }\n}\n"},
      {"closers first on a line, openers after",
       "//! zinc\nfunction f() { t.start(1.0, function() {\nx();\n}); }\n} else {\ny();\n}\n",
       "//! zinc\nfunction f() { t.start(1.0, function() {\n        x();\n    }); }\n} else {\n"
       "    y();\n}\n"},
  };
  // The style is passed explicitly, since the default one would move the braces.
  for (const auto& c : cases) EXPECT_EQ(Formatted(c.in, u"    ", style), c.out) << c.name;
}

}  // namespace
}  // namespace kovrel
