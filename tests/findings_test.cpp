/*
 * Runs small scripts through the formatter, the outline and the line index, and compares what
 * comes back with tables written out by hand. Each table row is a script and its expected result,
 * and a failure names the row or prints its text. The block tests state one set of pairing rules
 * twice: as findings, which say what is left unmatched, and as an outline, which says where each
 * block starts and ends. The line tests fix the numbering those results rest on, by comparing JASS
 * lines with an editor's lines over the same bytes.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "kovrel/formatter.h"
#include "kovrel/line_index.h"
#include "kovrel/outline.h"
#include "kovrel/utf8.h"

namespace kovrel {

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of Finding and outside the unnamed one below, which that lookup would not search.
// A finding then prints as "3: endif without if" rather than as raw bytes.
void PrintTo(const Finding& finding, std::ostream* out) {
  *out << finding.line << ": " << finding.message;
}

namespace {

// Formats the script and keeps only the findings; the formatted text is dropped. With no ranges
// given, the settings carry an empty list of lines.
std::vector<Finding> FindingsIn(const std::string& script, std::vector<LineRange> lines = {}) {
  RunSettings settings;
  // Taken from the script itself, so the row with CR LF and lone CR runs under a line end derived
  // from its own text and not under a fixed one.
  settings.lineEnd = MostCommonBreak(std::string_view(script));
  settings.lines = std::move(lines);
  return Format(script, settings).findings;
}

TEST(FindingsTest, NameWhatFormattingCannotMendAtItsLine) {
  const struct {
    const char* name;
    std::string script;
    // Line numbers start at 1, and the rows list findings by ascending line. Whole vectors are
    // compared, so order, count and exact wording all matter, and an empty list demands that
    // nothing is reported.
    std::vector<Finding> findings;
  } cases[] = {
      {"blocks that match", "function f\nif a then\nelseif b then\nelse\nendif\nendfunction\n", {}},
      {"a closer that closes nothing",
       "function f\nendfunction\nendif\n",
       {{3, "endif without if"}}},
      {"a missing endif: the if is named, not the function",
       "function f\n  if a then\n    call g()\nendfunction\n",
       {{2, "if without endif"}}},
      {"an if with else left open is named at the if",
       "function f\nif a then\nelse\n",
       {{1, "function without endfunction"}, {2, "if without endif"}}},
      {"else with no if", "function f\nelse\nendif\nendfunction\n", {{2, "else without if"}}},
      {"modifiers aside",
       "private function f\nstatic if A then\nendif\n",
       {{1, "function without endfunction"}}},
      {"block words are lower case: in other letter case they are names",
       "library Interface\nstruct S\nInterface i\nStruct s\nEndIf\nendstruct\nendlibrary\n",
       {}},
      {"a static if whose branches each open the method",
       "struct S\nstatic if A then\nmethod m takes nothing returns nothing\nelseif B then\n"
       "static method m takes nothing returns nothing\nelse\nmethod m takes nothing returns "
       "nothing\nendif\ncall f()\nendmethod\nendstruct\n",
       {}},
      {"a static if whose branches each close the method",
       "method m takes nothing returns nothing\nif a then\nstatic if A then\nendmethod\n"
       "elseif B then\nendmethod\nendif\nendif\n",
       {{2, "if without endif"}, {8, "endif without if"}}},
      {"text macro bodies are fragments",
       "//! textmacro OPEN takes X\nif $X$ then\n//! endtextmacro//====\n"
       "//! novjass\nendfunction\n//! endnovjass\nloop\n",
       {{7, "loop without endloop"}}},
      {"a text macro run may open or close blocks",
       "function f\n//! runtextmacro OPEN(\"a\")\nendif\nendfunction\nfunction g\nif a then\n"
       "endfunction\n",
       {{6, "if without endif"}}},
      {"a static if left open", "static if A then\n", {{1, "static if without endif"}}},
      {"library_once is closed by endlibrary", "library_once L\nendlibrary\n", {}},
      // Blocks as the compiler reads them, where the levels read otherwise.
      {"words the levels do not take as keywords",
       "library L\nstruct S\nstub method m takes nothing returns nothing\nendmethod\n"
       "debug method operator x takes nothing returns integer\nreturn 0\nendmethod\n"
       "endstruct\nfunction\tf takes nothing returns nothing\nif(a)then\nendif// x\n"
       "endfunction\nendlibrary//====\n",
       {}},
      {"interface methods open nothing",
       "interface I\nmethod m takes nothing returns nothing\nendinterface\n",
       {}},
      {"keywords in strings and comments count for nothing",
       "function f\ncall g(\"endfunction\") // endfunction\n/* if */\n",
       {{1, "function without endfunction"}}},
      {"a region left as written is still followed",
       "// kovrel-format off\nfunction f\n// kovrel-format on\nendloop\n",
       {{2, "function without endfunction"}, {4, "endloop without loop"}}},
      {"a string left open, at the line it begins",
       "function f\ncall g(\"a\nb\")\ncall g(\"c\nendfunction\n",
       {{1, "function without endfunction"}, {4, "string without closing quote"}}},
      {"a block comment left open", "a\n/* x\n\nendfunction\n", {{2, "block comment without */"}}},
      {"Zinc braces",
       "//! zinc\nlibrary L {\n  function f() { if (a) { b(); }\n}\n",
       {{2, "{ without }"}}},
      {"Zinc closer that closes nothing", "//! zinc\nlibrary L {\n}\n}\n", {{4, "} without {"}}},
      {"Zinc braces in strings count for nothing", "//! zinc\nlibrary L {\nx = \"}\";\n}\n", {}},
      {"CR LF and lone CR lines",
       "function f\r\nif a then\rendfunction\r\n",
       {{2, "if without endif"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(FindingsIn(c.script), c.findings) << c.name;
}

// The outline reads blocks as the levels and the findings do: block words
// in lower case only, text that is not JASS and text macro bodies apart,
// closers paired by rank.
// The house style holds a closing brace back to see whether "else" or ")"
// joins it: its findings still name the line it stands on, and the brace
// line under a header is the opener's.
TEST(FindingsTest, ZincBracesAreNamedAtTheirOwnLinesInEitherStyle) {
  const struct {
    const char* name;
    std::string script;
    std::vector<Finding> findings;
  } cases[] = {
      {"a stray brace, comment and blank lines after it",
       "//! zinc\nlibrary A {\n}\n}\n// note\n\nfunction g() {\n}\n//! endzinc\n",
       {{4, "} without {"}}},
      {"a stray brace the last line", "//! zinc\nlibrary A {\n}\n}", {{4, "} without {"}}},
      {"a brace under its header left open",
       "//! zinc\nlibrary A {\nfunction f()\n{\nx = 1;\n}\n", {{2, "{ without }"}}},
  };
  for (const Style& style : {ClassicStyle(), KovrelStyle()}) {
    for (const auto& c : cases) {
      // Built here because FindingsIn leaves the style at its default. Both styles must give the
      // same findings, since these concern the script as written and not its new layout.
      RunSettings settings;
      settings.style = style;
      settings.lineEnd = LineBreak::Lf;
      EXPECT_EQ(Format(c.script, settings).findings, c.findings) << c.name;
    }
  }
}

TEST(FindingsTest, TheOutlineReadsBlocksAsTheFormatterDoes) {
  const struct {
    const char* name;
    std::string script;
    // A block without a name leaves its place empty, hence the two spaces in "loop  6-6". A block
    // that is never closed ends with what encloses it: "if a 2-6" stops at the endfunction of its
    // function, "if a 3-5" at the endtextmacro.
    std::vector<std::string> blocks;  // kind name first-last
  } cases[] = {
      {"an interface library and a member of type Interface",
       "library Interface\nstruct S\nInterface i\nendstruct\nendlibrary\n",
       {"library Interface 1-5", "struct S 2-4"}},
      {"words in capitals open nothing",
       "Function F takes nothing returns nothing\nIf x\nLoop\nfunction g takes nothing returns "
       "nothing\nendfunction\n",
       {"function g 4-5"}},
      {"natives", "native N takes nothing returns nothing\nNATIVE M takes nothing returns nothing\n",
       {"native N 1-1"}},
      // Read as the formatter reads blocks:
      {"documentation that is not compiled holds no blocks",
       "//! novjass\nfunction Doc takes nothing returns nothing\nendif\n//! endnovjass\n"
       "function f takes nothing returns nothing\nendfunction\n",
       {"function f 5-6"}},
      {"a text macro's body is a block; its closers close nothing outside it",
       "function f takes nothing returns nothing\n//! textmacro M takes X\nif a then\nendfunction\n"
       "//! endtextmacro\nendfunction\n",
       {"function f 1-6", "textmacro M 2-5", "if a 3-5"}},
      {"an endif never closes the if of another function",
       "function f takes nothing returns nothing\nif a then\nfunction g takes nothing returns "
       "nothing\nendif\nendfunction\nendfunction\n",
       {"function f 1-6", "if a 2-6", "function g 3-5"}},
      {"each branch of a static if opens its own method, which the endmethod after the "
       "endif closes",
       "struct S\nstatic if X then\nmethod a takes nothing returns nothing\nelse\nmethod a "
       "takes nothing returns nothing\nendif\ncall x()\nendmethod\nendstruct\n",
       {"struct S 1-9", "static if  2-6", "method a 3-4", "method a 5-8"}},
      {"else goes on with its if; a block left open ends with the text",
       "function f takes nothing returns nothing\nif a then\nelseif b then\nelse\nendif\n"
       "loop\n",
       {"function f 1-6", "if a 2-5", "loop  6-6"}},
      {"a text macro that holds an elseif alone lists no block for it",
       "//! textmacro M takes X\nelseif $X$ then\n//! endtextmacro\n", {"textmacro M 1-3"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> blocks;
    for (const ScriptBlock& block : ScriptBlocks(c.script, Language::Jass))
      blocks.push_back(block.kind + " " + block.name + " " + std::to_string(block.firstLine) + "-" +
                       std::to_string(block.lastLine));
    EXPECT_EQ(blocks, c.blocks) << c.name;
  }
}

TEST(FindingsTest, LinesAreCountedAsJassReadsThem) {
  EXPECT_EQ(FindingsIn("function f\n// a\rb\nif a then\nendfunction\n"),
            (std::vector<Finding>{{3, "if without endif"}}));
}

// Both readings of a text's lines, from the same bytes.
TEST(LineIndexTest, ReadsLinesAsJassAndAsAnEditor) {
  // Both lists hold byte offsets from 0. In the fourth row the CR at 11 is inside a comment, so
  // only the editor starts a line at 12; in the sixth, the "//" at 5 is inside a string, so the CR
  // at 9 ends a line in both readings.
  const struct {
    std::string text;
    std::vector<size_t> jass;    // where JASS lines begin
    std::vector<size_t> editor;  // where an editor's lines begin
  } cases[] = {
      {"", {}, {}},
      {"a\r\nb\n", {0, 3}, {0, 3}},
      {"a\r\r\n\nb\r", {0, 2, 4, 5}, {0, 2, 4, 5}},
      // A lone CR ends a line, but not in a "//" comment of a text with LFs.
      {"a\r\nb\rc\n// x\ry\nz", {0, 3, 5, 7, 14}, {0, 3, 5, 7, 12, 14}},
      {"a\r// x\rb", {0, 2, 7}, {0, 2, 7}},
      {"x = \"// \"\ry\n// \r\r\n", {0, 10, 12}, {0, 10, 12, 16}},
      // Past a byte that is not UTF-8 the editor's reading serves for both.
      {"a\n// \xFF\rb\nc", {0, 2, 7, 9}, {0, 2, 7, 9}},
  };
  for (const auto& c : cases) {
    const LineIndex index(c.text);
    // Fatal on purpose: the loops below index by the expected counts. A mismatch leaves the whole
    // test, so later rows do not run.
    ASSERT_EQ(index.Count(), c.jass.size()) << c.text;
    for (size_t k = 0; k < c.jass.size(); ++k) {
      // JASS lines are numbered from 1 and editor lines from 0, hence k + 1 here and plain k in
      // the editor's checks.
      EXPECT_EQ(index.Start(k + 1), c.jass[k]) << c.text;
      EXPECT_EQ(index.LineAt(c.jass[k]), k + 1) << c.text;
    }
    for (size_t k = 0; k < c.editor.size(); ++k) {
      EXPECT_EQ(index.EditorStart(k), c.editor[k]) << c.text;
      EXPECT_EQ(index.EditorLineAt(c.editor[k]), k) << c.text;
      // An editor line maps to the JASS line that holds its start.
      EXPECT_EQ(index.JassLine(k), index.LineAt(c.editor[k])) << c.text;
    }
    // One past the last editor line gives the text's length, so the end of a line can be read as
    // the start of the next: for "a\r\nb\n", EditorStart(2) is 5.
    EXPECT_EQ(index.EditorStart(c.editor.size()), c.text.size()) << c.text;
    // The editor's lines themselves are the text cut at those starts.
    const std::vector<std::string_view> lines = EditorLines(c.text);
    ASSERT_EQ(lines.size(), c.editor.size()) << c.text;
    for (size_t k = 0; k < lines.size(); ++k) {
      // The subtraction holds only because the lines are views into c.text; copies would have
      // unrelated addresses.
      EXPECT_EQ(static_cast<size_t>(lines[k].data() - c.text.data()), c.editor[k]) << c.text;
      // A line keeps its own break: the first line of "a\r\nb\n" is 3 bytes long.
      const size_t end = k + 1 < lines.size() ? c.editor[k + 1] : c.text.size();
      EXPECT_EQ(lines[k].size(), end - c.editor[k]) << c.text;
    }
    // Where each line begins, and which line holds each byte, without the
    // lines at hand.
    for (size_t k = 0; k < lines.size(); ++k)
      EXPECT_EQ(EditorLineStart(c.text, k), c.editor[k]) << c.text;
    EXPECT_EQ(EditorLineStart(c.text, lines.size()), c.text.size()) << c.text;
    // Advances with the byte offset and is used again after the loop, where it stands at the last
    // line, or at 0 for an empty text.
    size_t line = 0;
    for (size_t at = 0; at < c.text.size(); ++at) {
      while (line + 1 < lines.size() && c.editor[line + 1] <= at) ++line;
      EXPECT_EQ(EditorPlaceOf(c.text, at), (EditorPlace{line, c.editor[line]})) << c.text << at;
    }
    // The end of a text after its last line end is on the empty line there.
    const bool broken = !c.text.empty() && (c.text.back() == '\n' || c.text.back() == '\r');
    const EditorPlace last = broken ? EditorPlace{lines.size(), c.text.size()}
                                    : EditorPlace{line, lines.empty() ? 0 : c.editor[line]};
    EXPECT_EQ(EditorPlaceOf(c.text, c.text.size()), last) << c.text;
  }
}

TEST(FindingsTest, CoverTheWholeScriptWhenSomeLinesAreFormatted) {
  EXPECT_EQ(FindingsIn("function f\nif a then\nendfunction\nendif\n", {{3, 3}}),
            (std::vector<Finding>{{2, "if without endif"}, {4, "endif without if"}}));
}

}  // namespace
}  // namespace kovrel
