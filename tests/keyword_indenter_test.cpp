/*
 * Checks how script lines are indented by feeding lists of them to FormatLines and comparing the
 * whole list that comes back. The first test passes options that leave spacing inside a line as
 * written, so its rows are about indentation alone. The other two use the default options, so
 * there spacing and indentation are checked together. Two of the tests keep their rows in tables
 * of one shared type and walk them in a loop, and the rows do not depend on each other.
 */
#include <gtest/gtest.h>

#include "test_support.h"

namespace kovrel {
namespace {

using test::FormatLines;
using test::Show;

struct IndentCase {
  // Streamed into the failure message, where it is what tells one row of a table from another; it
  // also states the rule the row pins down.
  const char* name;
  std::vector<Text> in;
  // Compared exactly, leading and trailing blanks included. The rows hold one output line for each
  // input line, since indenting neither adds nor drops lines.
  std::vector<Text> out;
};

// The values go to FormatOptions by position, so a change in the order of its options changes what
// this constant asks for. With it "if(x)then" comes back with only its indentation changed, while
// the default options would also put blanks around the condition.
const FormatOptions kNoSpacing{false, false, true};

// A line stands four blanks deeper for each block open around it; closers, else and elseif stand
// level with their opener. In the loop row, "exitwhen" and "if a then" get 4 blanks, "call A()"
// gets 8, "elseif b then" drops back to 4 and "endloop" to 0.
TEST(KeywordIndenterTest, IndentsByKeywordDepth) {
  // Several rows pin down recovery from unbalanced blocks. An endfunction also ends an if left
  // open inside it, so "function g" starts at column 0 again. An endif ends a loop left open
  // inside its if: "x" stands at 12 blanks, then "endif" and "y" both at 4. A closer with nothing
  // to close must not push the depth below zero, or the function after it would be indented
  // wrongly. Where both branches of a static if open a method, only one stays open after the
  // endif, so "call x()" gets 4 blanks and a single endmethod returns to 0.
  const IndentCase cases[] = {
      {"function body",
       {u"function Foo takes nothing returns nothing", u"local integer i = 0", u"endfunction"},
       {u"function Foo takes nothing returns nothing", u"    local integer i = 0", u"endfunction"}},
      {"modifiers before the opener",
       {u"private constant function Bar takes nothing returns integer", u"return 1", u"endfunction"},
       {u"private constant function Bar takes nothing returns integer", u"    return 1",
        u"endfunction"}},
      {"block words in other letter case are names, as the compiler reads them",
       {u"library Interface", u"struct S", u"Interface i", u"Struct next", u"Module m", u"If x",
        u"Loop", u"endstruct", u"PRIVATE FUNCTION X", u"call Y()", u"ENDFUNCTION", u"endlibrary"},
       {u"library Interface", u"    struct S", u"        Interface i", u"        Struct next",
        u"        Module m", u"        If x", u"        Loop", u"    endstruct",
        u"    PRIVATE FUNCTION X", u"    call Y()", u"    ENDFUNCTION", u"endlibrary"}},
      {"loop, if, elseif and else",
       {u"loop", u"exitwhen i > 10", u"if a then", u"call A()", u"elseif b then", u"call B()",
        u"else", u"call C()", u"endif", u"endloop"},
       {u"loop", u"    exitwhen i > 10", u"    if a then", u"        call A()",
        u"    elseif b then", u"        call B()", u"    else", u"        call C()", u"    endif",
        u"endloop"}},
      {"modifier words are whole words",
       {u"globals", u"set privateCount = 1", u"endglobals", u"staticmethod foo", u"x",
        u"endmethod"},
       {u"globals", u"    set privateCount = 1", u"endglobals", u"staticmethod foo", u"x",
        u"endmethod"}},
      {"a block word ends at anything but a letter, digit or _",
       {u"function\tFoo takes nothing returns nothing", u"if(x)then", u"y", u"endif// done",
        u"loop//forever", u"z", u"endloop", u"endfunction"},
       {u"function\tFoo takes nothing returns nothing", u"    if(x)then", u"        y",
        u"    endif// done", u"    loop//forever", u"        z", u"    endloop", u"endfunction"}},
      {"interface bodies open nothing",
       {u"interface Shape", u"method area takes nothing returns real",
        u"static method make takes nothing returns Shape", u"endinterface", u"struct S",
        u"endstruct"},
       {u"interface Shape", u"    method area takes nothing returns real",
        u"    static method make takes nothing returns Shape", u"endinterface", u"struct S",
        u"endstruct"}},
      {"function and method interfaces are one line",
       {u"private function interface Callback takes nothing returns nothing",
        u"method interface onHit takes unit u returns nothing", u"x"},
       {u"private function interface Callback takes nothing returns nothing",
        u"method interface onHit takes unit u returns nothing", u"x"}},
      {"stub and debug are modifiers, in any order",
       {u"struct S", u"public stub method a takes nothing returns nothing", u"x", u"endmethod",
        u"stub static method b takes nothing returns nothing", u"debug call y()", u"endmethod",
        u"private stub method c takes nothing returns nothing", u"endmethod", u"endstruct", u"z"},
       {u"struct S", u"    public stub method a takes nothing returns nothing", u"        x",
        u"    endmethod", u"    stub static method b takes nothing returns nothing",
        u"        debug call y()", u"    endmethod",
        u"    private stub method c takes nothing returns nothing", u"    endmethod", u"endstruct",
        u"z"}},
      {"library_once opens a library",
       {u"library_once L requires M", u"function f", u"endfunction", u"endlibrary", u"x"},
       {u"library_once L requires M", u"    function f", u"    endfunction", u"endlibrary", u"x"}},
      {"static if branches that each open a method",
       {u"static if DEBUG then", u"method foo takes nothing returns nothing", u"else",
        u"method foo takes integer i returns nothing", u"endif", u"call x()", u"endmethod", u"y"},
       {u"static if DEBUG then", u"    method foo takes nothing returns nothing", u"else",
        u"    method foo takes integer i returns nothing", u"endif", u"    call x()", u"endmethod",
        u"y"}},
      {"a closer that closes nothing changes nothing",
       {u"endfunction", u"x", u"endif", u"function f", u"y", u"endfunction", u"z"},
       {u"endfunction", u"x", u"endif", u"function f", u"    y", u"endfunction", u"z"}},
      {"a missing endif is the business of its own function",
       {u"function f", u"if a then", u"x", u"endfunction", u"function g", u"loop", u"exitwhen b",
        u"endloop", u"endfunction"},
       {u"function f", u"    if a then", u"        x", u"endfunction", u"function g", u"    loop",
        u"        exitwhen b", u"    endloop", u"endfunction"}},
      {"an endif passes over a loop left open, never over a function",
       {u"function f", u"if a then", u"loop", u"x", u"endif", u"y", u"endfunction"},
       {u"function f", u"    if a then", u"        loop", u"            x", u"    endif", u"    y",
        u"endfunction"}},
      {"comment and blank lines keep their blanks",
       {u"function f", u"   // note", u"  ", u"x", u"endfunction"},
       {u"function f", u"   // note", u"  ", u"    x", u"endfunction"}},
      {"lines inside block comments are left as they are and open nothing",
       {u"function f", u"/*", u"  if in a comment", u"*/ endfunction", u"x", u"endfunction"},
       {u"function f", u"    /*", u"  if in a comment", u"*/ endfunction", u"    x",
        u"endfunction"}},
      {"a condition that goes on after a block comment opens one level",
       {u"if a and /*", u"    */ b then", u"x", u"endif"},
       {u"if a and /*", u"    */ b then", u"    x", u"endif"}},
  };
  for (const auto& c : cases) {
    // EXPECT rather than ASSERT, so one failing row does not hide the rows after it. The streamed
    // part is evaluated only on failure, so the second FormatLines call costs nothing when a row
    // passes.
    EXPECT_EQ(FormatLines(c.in, kNoSpacing), c.out) << c.name << "\n"
                                                    << Show(FormatLines(c.in, kNoSpacing));
  }
}

// Block words must be found even where the input has no blanks around them: "if(i==3)then" still
// opens a level, so the "set" line below it gets 8 blanks, two levels, while the run of blanks
// before "*" shrinks to one.
TEST(KeywordIndenterTest, NormalisesCodeLinesBeforeIndenting) {
  // The parentheses around the expected vector are needed: the preprocessor does not treat braces
  // as grouping, so the commas in the list would otherwise split it into extra macro arguments.
  EXPECT_EQ(FormatLines({u"function f takes nothing returns nothing", u"if(i==3)then",
                         u"set x=   5+3    *(a*B)", u"endif", u"endfunction"}),
            (std::vector<Text>{u"function f takes nothing returns nothing", u"    if (i == 3) then",
                               u"        set x = 5 + 3 * (a * B)", u"    endif", u"endfunction"}));
}

TEST(KeywordIndenterTest, StringsAndBlockCommentsOverSeveralLinesAreLeftAsTheyAre) {
  const IndentCase cases[] = {
      {"an empty line inside a string keeps its line break",
       {u"function f takes nothing returns nothing", u"set c[10]=\"", u"\"", u"endfunction"},
       {u"function f takes nothing returns nothing", u"    set c[10] = \"", u"\"", u"endfunction"}},
      {"quest text lines are neither indented nor spaced, and open nothing",
       {u"function q takes nothing returns nothing", u"call QuestSetDescription(q,\"Kill   ",
        u"  if the boss+1 then", u"loop\")", u"set x=1", u"endfunction"},
       {u"function q takes nothing returns nothing", u"    call QuestSetDescription(q, \"Kill   ",
        u"  if the boss+1 then", u"loop\")", u"    set x = 1", u"endfunction"}},
      {"quotes in comments open no string",
       {u"function f takes nothing returns nothing", u"// say \"hi", u"call a() // \"",
        u"/* \" */ call b()", u"call c()", u"endfunction"},
       {u"function f takes nothing returns nothing", u"// say \"hi", u"    call a() // \"",
        u"    /* \" */ call b()", u"    call c()", u"endfunction"}},
      {"javadoc lines and commented-out code keep their text and open nothing",
       {u"/**", u" * Returns a-b.", u" */", u"function f takes nothing returns nothing", u"/*",
        u"if(x)then", u"  call g(\"a-b.mdl\")", u"*/", u"call h()", u"endfunction"},
       {u"/**", u" * Returns a-b.", u" */", u"function f takes nothing returns nothing", u"    /*",
        u"if(x)then", u"  call g(\"a-b.mdl\")", u"*/", u"    call h()", u"endfunction"}},
      {"a uses list broken over a block comment",
       {u"library L initializer Init uses /*", u"    */ Table /*", u"    */ Alloc", u"globals",
        u"endglobals", u"endlibrary"},
       {u"library L initializer Init uses /*", u"    */ Table /*", u"    */ Alloc", u"    globals",
        u"    endglobals", u"endlibrary"}},
  };
  for (const auto& c : cases) {
    // No options are passed here, so text inside strings and comments has to survive the spacing
    // step as well: "a-b.mdl" must not become "a - b.mdl".
    EXPECT_EQ(FormatLines(c.in), c.out) << c.name << "\n" << Show(FormatLines(c.in));
  }
}

}  // namespace
}  // namespace kovrel
