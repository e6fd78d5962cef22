#include "script_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "script_parts.h"

namespace kovrel {
namespace {

const Signature kSignature(SignatureLine(u"'"), DownloadLine(), LineBreak::Lf);

std::optional<size_t> ChangedLine(const std::string& before, const std::string& after) {
  const auto difference = FindDifference(before, after, kSignature);
  if (!difference) return std::nullopt;
  return LineIndex(before).LineAt(difference->at);
}

TEST(ScriptCheckTest, FindsTheFirstLineWhereCodeStringsOrCommentsChange) {
  const std::string block =
      "\n\n" + std::string(kSignature.linesUtf8[0]) + "\n" + kSignature.linesUtf8[1] + "\n";
  const struct {
    const char* name;
    std::string before, after;
    std::optional<size_t> line;
  } cases[] = {
      {"white space only", "set x=1+2\r\nif(a)then", "  set x = 1 + 2\n\nif (a) then\n",
       std::nullopt},
      {"string contents count", "a\ncall f(\"a b\")", "a\ncall f(\"a  b\")", 2},
      {"letter case counts", "call StunTargetIF(u)", "call StunTargetif (u)", 1},
      {"two-character operators stay whole", "a\nb\nif a==b then", "a\nb\nif a = = b then", 3},
      {"rawcodes count", "set c = '='", "set c = ' = '", 1},
      {"strings over several lines, breaks included", "s = \"a\n  b\"\nx", "s = \"a\r\n  b\"\nx",
       1},
      {"code lost at the end", "a\nb\nc", "a\nb", 3},
      {"code added", "a", "a b", 1},
      // Comments: their text counts, white space at line ends and the kind
      // of line break inside a block comment do not.
      {"comment text counts", "x // a+b\ny", "x // a + b\ny", 1},
      {"white space at the end of a comment does not", "x // a  \n/* c  \r\nd */y",
       "x // a\n/* c\nd */ y", std::nullopt},
      {"a comment that goes", "a\n// note\nb", "a\nb", 2},
      {"a comment's line breaks count", "/* a\nb */", "/* a b */", 1},
      {"a block comment's inner lines keep their blanks", "/* a\n  b */", "/* a\nb */", 1},
      // What the formatter adds and removes around the code.
      {"the signature block", "x\n", "x" + block, std::nullopt},
      {"old signature lines go",
       "x\n  " + kSignature.linesUtf8[0] + "  \n" + kSignature.linesUtf8[1], "x\n\n" + block,
       std::nullopt},
      {"signature text in a longer comment stays", "x // a " + kSignature.linesUtf8[0],
       "x // a\n" + block, 1},
      {"white space at the end of the text", "x = \"a  \n  ", "x = \"a", std::nullopt},
      {"an open rawcode ends with its line, blanks at the end aside", "set c = 'A  \nx",
       "set c = 'A\nx", std::nullopt},
      {"a backslash does not carry a rawcode over", "set c = '\\\nx", "set c = '\\\n x",
       std::nullopt},
      // Lines that come back the same, blanks at their ends aside, are passed
      // over whole; what runs on over lines, or reads otherwise, is not.
      {"indentation and blanks at line ends", "a\n  b c  \r\nd // e  \n", "a\n\tb c\r\nd // e\n",
       std::nullopt},
      {"a blank that parted two names", "x\na b\nc", "x\nab\nc", 2},
      {"a string opened on a line before", "s = \"a\nb c\"\nx", "s = \"a\nb  c\"\nx", 1},
      {"a block comment opened on a line before", "x /* a\nb c */\ny", "x /* a\nb  c */\ny", 1},
      {"a quote in a rawcode", "set c = '\"'\nx\ny", "set c = '\"'\nx\nz", 3},
      {"a quote in a comment", "x // \"\ny\nz", "x // \"\ny\nw", 3},
      {"an escaped quote in a rawcode", "set c = '\\'' + 1\nx", "set c = '\\'' + 1\ny", 2},
      // Lines counted as JASS reads them: the comment runs on to the LF.
      {"a lone CR in a comment", "x // a\rb\ny", "x // a\rb\nz", 2},
      {"a lone CR ends a rawcode", "set c = 'a\r+1\ny", "set c = 'a\r+ 1\ny", std::nullopt},
      {"a change after the blanks at a line's end", "a  b\n", "a  c\n", 1},
      // The neighbouring dialects' operators are tokens of their own.
      {"++ parted", "x\ncall f(i++)", "x\ncall f(i + +)", 2},
      {"~= parted", "if a~=b", "if a ~ = b", 1},
      {"?> parted", "x ?>", "x ? >", 1},
      {"<? parted", "x\ncall f(<?= id ?>)", "x\ncall f( < ?= id ? >)", 2},
      // Text that is not JASS reads as one comment: quotes in it open nothing.
      {"Lua inside <? ?>", "<? s = 'it\"s' ?>\nx=1", "<? s = 'it\"s' ?>\nx = 1", std::nullopt},
      {"inside <? ?> blanks count", "<? a  b ?>", "<? a b ?>", 1},
      {"a novjass region", "//! novjass\n \"a\n//! endnovjass\nx=\"b\"",
       "//! novjass\n \"a\n//! endnovjass\nx = \"b\"", std::nullopt},
      {"inside a novjass region blanks count", "//! novjass\n a  b\n//! endnovjass",
       "//! novjass\n a b\n//! endnovjass", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(ChangedLine(c.before, c.after), c.line) << c.name;
}

// Where the formatter moves a block comment's lines with its first line,
// the blanks that begin them may change, and nothing else.
TEST(ScriptCheckTest, BlockCommentLinesThatMove) {
  const Signature moving(SignatureLine(u"'"), DownloadLine(), LineBreak::Lf, true);
  const struct {
    const char* name;
    std::string before, after;
    bool same;
  } cases[] = {
      {"lines inside moved", "x\n  /* a\n   * b\n  */", "x\n/* a\n * b\n*/", true},
      {"tabs for blanks", "/* a\n        b */", "/* a\n\t\tb */", true},
      {"a line's text", "/* a\n   b c */", "/* a\n   b  c */", false},
      {"the first line's text", "/* a b\n c */", "/* a  b\n c */", false},
      {"a line break taken away", "/* a\n   b */", "/* a b */", false},
      {"a // comment's blanks", "x // a  b", "x // a b", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(!FindDifference(c.before, c.after, moving), c.same) << c.name;
    EXPECT_EQ(!FindDifferenceByTokens(c.before, c.after, moving), c.same) << c.name;
  }
}

// Reading unit for unit where both sides hold the same units must give the
// token walk's answer: where it says "the same", a change would go unseen.
// Random scripts of units that join, part and open literals, and their
// copies with blanks moved, added and taken away, and now and then a unit
// changed.
TEST(ScriptCheckTest, ReadingUnitForUnitGivesWhatTheTokensGive) {
  const std::vector<std::string> pieces = {
      "a",  "b1",  "=",    "<",       ">",        "!",
      "-",  "+",   "*",    "/",       "(",        ")",
      ",",  ".",   "\"",   "\"s t\"", "'",        "'A'",
      "\\", "//c", "/*",   "*/",      " ",        "  ",
      "\t", "\n",  "\r\n", "\r",      "\xC3\xA9", "//" + kSignature.linesUtf8[0].substr(2)};
  const std::string blanks[] = {" ", "\n", "\t", "\r\n"};
  std::mt19937 random(11);
  size_t differences = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string before;
    for (size_t n = random() % 24; n > 0; --n) before += pieces[random() % pieces.size()];
    std::string after;
    for (size_t i = 0; i < before.size(); ++i) {
      const unsigned roll = random() % 40;
      const unsigned char unit = static_cast<unsigned char>(before[i]);
      if (roll == 0) after += blanks[random() % std::size(blanks)];
      if (roll == 1 && unit <= ' ') continue;  // a blank taken away
      if (roll == 2 && round % 4 == 0) {
        after += pieces[random() % pieces.size()];  // a unit changed
        continue;
      }
      after += before[i];
    }
    const auto byUnits = FindDifference(before, after, kSignature);
    const auto byTokens = FindDifferenceByTokens(before, after, kSignature);
    ASSERT_EQ(byUnits.has_value(), byTokens.has_value()) << before << "\n--\n" << after;
    // The window's UTF-16 reads the same, a unit for every byte here.
    const auto wide = FindDifference(Text(before.begin(), before.end()),
                                     Text(after.begin(), after.end()), kSignature);
    ASSERT_EQ(wide.has_value(), byTokens.has_value()) << before << "\n--\n" << after;
    if (wide) {
      EXPECT_EQ(wide->at, byTokens->at) << before << "\n--\n" << after;
    }
    if (!byUnits) continue;
    ++differences;
    EXPECT_EQ(byUnits->at, byTokens->at) << before << "\n--\n" << after;
    EXPECT_EQ(byUnits->kind, byTokens->kind) << before << "\n--\n" << after;
  }
  // Both answers came up often.
  EXPECT_GT(differences, 2000U);
  EXPECT_LT(differences, 18000U);
}

TEST(ScriptCheckTest, NamesWhatChanged) {
  const struct {
    std::string before, after;
    CodeChange::Kind kind;
  } cases[] = {
      {"f(a)", "f(b)", CodeChange::Code},
      {"f(\"a\")", "f(\"b\")", CodeChange::String},
      {"f() // a", "f() // b", CodeChange::Comment},
  };
  for (const auto& c : cases) {
    const auto difference = FindDifference(c.before, c.after, kSignature);
    ASSERT_TRUE(difference) << c.before;
    EXPECT_EQ(difference->kind, c.kind) << c.before;
    // The same in UTF-16.
    const Text before(c.before.begin(), c.before.end());
    const Text after(c.after.begin(), c.after.end());
    EXPECT_EQ(FindDifference(before, after, kSignature)->kind, c.kind);
  }
}

TEST(ScriptCheckTest, ALoneCrInAComment) {
  // Where the text has an LF, JASS runs a "//" comment to it.
  EXPECT_EQ(ChangedLine("f() // a\rcall g()\nx", "f() // a\rcall g()\nx"), std::nullopt);
  EXPECT_EQ(ChangedLine("f() // a\rcall g()\nx", "f() // a\ncall g()\nx"), 1U);
  EXPECT_EQ(ChangedLine("f() // a\rcall g()", "f() // a\ncall g()"), std::nullopt);
  // The LF that tells may stand in white space the comparison leaves out.
  EXPECT_EQ(ChangedLine("\n// a\rb", "// a\rb\n"), std::nullopt);
}

std::string Fixture(const std::string& name) {
  std::ifstream file(std::string(KOVREL_TEST_DATA) + "/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// A fixture again and again until the script is large enough to be cut into
// two parts, or into as many as asked.
std::string Large(const std::string& head, const std::string& fixture, const std::string& tail,
                  size_t parts = 2) {
  std::string script = head;
  const std::string body = Fixture(fixture);
  while (script.size() < parts * (520u << 10)) script += body;
  return script + tail;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Every nth occurrence of from replaced with to.
std::string ReplaceEvery(size_t nth, std::string text, const std::string& from,
                         const std::string& to) {
  size_t seen = 0;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1)) {
    if (++seen % nth == 0) {
      text.replace(at, from.size(), to);
      at += to.size() - 1;
    }
  }
  return text;
}

FormatResult FormatWith(unsigned parts, const std::string& script,
                        const std::function<void(std::string&)>& afterFormat = {},
                        Language language = Language::Jass) {
  RunSettings settings;
  settings.parts = parts;
  settings.language = language;
  settings.lineEnd = MostCommonBreak(std::string_view(script));
  return Format(script, settings, {nullptr, afterFormat});
}

std::string Joined(const std::vector<std::string>& pieces) {
  std::string joined;
  for (const std::string& piece : pieces) joined += piece;
  return joined;
}

TEST(PartStartsTest, FindsLinesOutsideEveryBlock) {
  const std::string vjass =
      "library A\nendlibrary\n  library B // x\nendlibrary\n\tlibrary C\nendlibrary\n";
  const struct {
    const char* name;
    std::string script;
    bool zinc;
    std::vector<size_t> near, starts;
    bool afterLf = false;
  } cases[] = {
      {"next library line, blanks before it kept", vjass, false, {1}, {49}},
      {"endlibrary and a line with // are passed over", vjass, false, {1, 12}, {49}},
      {"nothing after the offset", vjass, false, {51}, {}},
      {"the first line never", vjass, false, {0}, {}},
      {"plain JASS: functions and globals",
       "function f\nendfunction\nglobals\nendglobals\n",
       false,
       {1, 12},
       {23}},
      {"functions do not count beside libraries",
       "library A\nfunction f\nendfunction\nendlibrary\nlibrary B\n",
       false,
       {1},
       {44}},
      {"Zinc: libraries only", "//! zinc\nfunction f() {}\nlibrary L {\n}\n", true, {1}, {25}},
      {"whole words only", "library A\nlibraryB\nlibrary\n", false, {1}, {19}},
      {"after a lone CR", "function f\rfunction g\n", false, {1}, {11}},
      {"after an LF only where lines are lexed",
       "function f\rfunction g\nfunction h\n",
       false,
       {1},
       {22},
       true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PartStarts(c.script, c.zinc, c.afterLf, c.near), c.starts) << c.name;
  }
  // The search tries sixteen places at once: the line, and words that begin
  // and end as its keyword does, at every offset of such a block.
  for (size_t pad = 0; pad < 48; ++pad) {
    const std::string script = "library A\nendlibrary\n" + std::string(pad, 'x') +
                               "\nlobbyly\nset x = libraryB + ly\nlibrary B\nendlibrary\n";
    EXPECT_EQ(PartStarts(script, false, false, {1}), std::vector<size_t>{script.find("library B")})
        << pad;
  }
}

TEST(ComparePartTest, TellsWhetherAPartCanBeComparedOnItsOwn) {
  const struct {
    const char* name;
    std::string before, after;
    bool last;
    std::optional<size_t> changedAt;
    bool clean;
  } cases[] = {
      {"same code", "set x=1\n", "    set x = 1\n", false, std::nullopt, true},
      {"a change", "set x=1\ncall f(a)\n", "set x = 1\ncall f(b)\n", false, 15, true},
      {"a string runs on", "set s=\"a\n", "set s = \"a\n", false, std::nullopt, false},
      {"a block comment runs on", "x /* a\n", "x /* a\n", false, std::nullopt, false},
      {"a rawcode ends with its line", "set c='\\\n", "set c = '\\\n", false, std::nullopt, true},
      {"the last part may end anyhow", "set s=\"a", "set s = \"a", true, std::nullopt, true},
  };
  for (const auto& c : cases) {
    const PartComparison result = ComparePart(c.before, c.after, c.last, kSignature);
    EXPECT_EQ(result.difference ? std::optional(result.difference->at) : std::nullopt, c.changedAt)
        << c.name;
    EXPECT_EQ(result.clean, c.clean) << c.name;
  }
}

TEST(FormatInPartsTest, PartsGiveWhatOneRunGives) {
  const std::string unclosed = "function outer takes nothing returns nothing\n";
  const struct {
    const char* name;
    std::string script;
    bool cut;  // whether the output comes in parts
    Language language = Language::Jass;
  } cases[] = {
      {"plain JASS", Large("", "arena.j", ""), true},
      {"vJass in four parts", Large("", "spells.vj", "", 4), true},
      {"Zinc", Large("", "orbs.zn", ""), true},
      {"CR LF", Replace(Large("", "spells.vj", ""), "\n", "\r\n"), true},
      // Cuts inside a block: where a closer reaches back to it, the first
      // part goes on with the rest; else the parts move in (see below).
      {"a block left open before", Large(unclosed, "spells.vj", "endfunction\n"), false},
      {"blocks left open all along",
       ReplaceEvery(50, Large("", "spells.vj", ""), "endlibrary\n", "endlibrary\nif drift then\n"),
       true},
      {"Zinc braces left open all along",
       ReplaceEvery(50, Large("", "orbs.zn", ""), "Table\n{\n", "Table\n{\n{\n"), false},
      // A closer that closes nothing changes nothing: the parts stand.
      {"blocks closed too often",
       Replace(Large("", "spells.vj", ""), "endlibrary\n", "endlibrary\nendif\n"), true},
      // A lone CR in a "//" comment is comment text where the text has LFs.
      {"lone CRs beside LFs", ReplaceEvery(3, Large("", "spells.vj", ""), "\n", "\r"), true},
      // (Where a lone CR ends a marker line, the comment runs on: no Zinc.)
      {"lone CRs beside LFs, a Zinc file", ReplaceEvery(3, Large("", "orbs.zn", ""), "\n", "\r"),
       true, Language::Zinc},
      {"Zinc sections between vJass",
       Large("", "spells.vj", "") + Large("", "orbs.zn", "") + Large("", "spells.vj", ""), true},
      // A cut inside a string: the first part goes on with the rest.
      {"a string left open before", Large("set s = \"\n", "spells.vj", "\"\n"), false},
  };
  for (const auto& c : cases) {
    const FormatResult whole = FormatWith(1, c.script, {}, c.language);
    const FormatResult parts = FormatWith(4, c.script, {}, c.language);
    ASSERT_FALSE(whole.change) << c.name << ": line " << whole.change->line;
    EXPECT_FALSE(parts.change) << c.name;
    EXPECT_EQ(parts.output.size() > 1, c.cut) << c.name;
    EXPECT_TRUE(Joined(parts.output) == Joined(whole.output)) << c.name;
    EXPECT_TRUE(parts.findings == whole.findings) << c.name;
  }
}

// A part that begins inside keyword blocks left open before it writes its
// lines as one that begins outside them, and then moves them in by the
// levels open; where it cannot tell that this gives the single run's
// output, the part before it formats the rest.
TEST(FormatInPartsTest, PartsBegunInsideOpenBlocksMoveInByLevels) {
  const std::string open = "library Open\nfunction outer takes nothing returns nothing\n";
  // A library with a block comment whose second line begins with blanks.
  auto body = [](const std::string& opener, const std::string& blanks) {
    return "library L\nfunction f takes nothing returns nothing\n" + opener + "/* a note\n" +
           blanks +
           "on two lines */\n    // a comment line\n    if x then\n        call g( 1,2 )\n"
           "    endif\nendfunction\nendlibrary\n";
  };
  auto repeated = [](const std::string& head, const std::string& text, const std::string& tail) {
    std::string script = head;
    while (script.size() < 4 * (520u << 10)) script += text;
    return script + tail;
  };
  const std::string zinc =
      "//! zinc\nlibrary Z {\nfunction z() {\nx = 1;\n/* a\n   b */\n}\n}\n//! endzinc\n";
  Style flush = KovrelStyle();
  flush.libraryIndent = false;
  const struct {
    const char* name;
    Style style;
    Text unit;
    std::string script;
    bool moved;
  } cases[] = {
      {"classic, spaces", ClassicStyle(), u"    ", repeated(open, body("    ", "      "), ""),
       true},
      // (Classic leaves block comment lines as they are.)
      {"classic, tab", ClassicStyle(), u"\t", repeated(open, body("    ", "      "), ""), true},
      {"house, tab, comment lines in tabs", KovrelStyle(), u"\t",
       repeated(open, body("\t", "\t\t  "), ""), true},
      // Moved right, the comment's lines are written in tabs anew either way.
      {"house, tab, comment lines in spaces", KovrelStyle(), u"\t",
       repeated(open, body("    ", "      "), ""), true},
      // Where they stay as they are, they would be written anew deeper.
      {"house, tab, comment lines in spaces that stay", KovrelStyle(), u"\t",
       repeated(open, body("\t\t", "      "), ""), false},
      {"house, spaces", KovrelStyle(), u"    ", repeated(open, body("    ", "      "), ""), true},
      {"house, a comment line that would lose blanks", KovrelStyle(), u"    ",
       repeated(open, body("            ", "  "), ""), false},
      {"house, library bodies flush", flush, u"    ", repeated(open, body("    ", "    "), ""),
       false},
      {"a closer that reaches back", KovrelStyle(), u"    ",
       repeated(open, body("    ", "    "), "endfunction\nendlibrary\n"), false},
      {"Zinc sections between", KovrelStyle(), u"    ",
       repeated(open, body("    ", "    ") + zinc, ""), true},
      {"a stray closer of its own", KovrelStyle(), u"    ",
       repeated(open, body("    ", "    ") + "endif\n", ""), false},
  };
  for (const auto& c : cases) {
    RunSettings settings;
    settings.style = c.style;
    settings.indentUnit = c.unit;
    settings.lineEnd = LineBreak::Lf;
    settings.parts = 1;
    const FormatResult whole = Format(c.script, settings);
    settings.parts = 4;
    const FormatResult parts = Format(c.script, settings);
    ASSERT_FALSE(whole.change || parts.change) << c.name;
    EXPECT_EQ(parts.output.size() > 1, c.moved) << c.name;
    EXPECT_TRUE(Joined(parts.output) == Joined(whole.output)) << c.name;
    EXPECT_TRUE(parts.findings == whole.findings) << c.name;
    // Formatted again, the parts that come back as they went in are
    // compared once moved.
    const std::string once = Joined(whole.output);
    settings.parts = 1;
    const FormatResult again = Format(once, settings);
    settings.parts = 4;
    const FormatResult againParts = Format(once, settings);
    EXPECT_TRUE(Joined(againParts.output) == Joined(again.output)) << c.name;
  }
}

TEST(FormatInPartsTest, FindingsNameLinesOfTheWholeScript) {
  // A stray closer at the start and near the end, and a block left open
  // at the end.
  const std::string script =
      Large("endloop\n", "spells.vj", "endif\nfunction tail takes nothing returns nothing\n", 4);
  const size_t last = static_cast<size_t>(std::count(script.begin(), script.end(), '\n'));
  const std::vector<Finding> expected = {{1, "endloop without loop"},
                                         {last - 1, "endif without if"},
                                         {last, "function without endfunction"}};
  for (unsigned parts : {1U, 4U}) {
    const FormatResult result = FormatWith(parts, script);
    EXPECT_EQ(result.output.size() > 1, parts > 1);
    EXPECT_TRUE(result.findings == expected) << parts << " parts";
  }
}

TEST(FormatInPartsTest, TheCheckNamesTheLineInTheWholeScript) {
  const std::string script = Large("", "spells.vj",
                                   "function Last takes nothing returns nothing\n"
                                   "call Unique(\"x\")\nendfunction\n");
  const size_t line = static_cast<size_t>(std::count(script.begin(), script.end(), '\n')) - 1;
  // Formatted already, every other part comes back as it was, which alone
  // is not compared.
  const std::string formatted = Joined(FormatWith(1, script).output);
  const size_t formattedLine = static_cast<size_t>(
      std::count(formatted.begin(), formatted.begin() + formatted.find("Unique("), '\n') + 1);
  for (const auto& [input, expected] :
       {std::pair(script, line), std::pair(formatted, formattedLine)}) {
    for (unsigned parts : {1U, 4U}) {
      const FormatResult result = FormatWith(parts, input, [](std::string& piece) {
        if (const size_t at = piece.find("Unique(\"x\")"); at != std::string::npos)
          piece[at + 8] = 'y';
      });
      ASSERT_TRUE(result.change);
      EXPECT_EQ(result.change->line, expected);
      EXPECT_EQ(result.change->kind, CodeChange::String);
      EXPECT_TRUE(result.output.empty());
    }
    const FormatResult untouched = FormatWith(4, input);
    EXPECT_FALSE(untouched.change);
    EXPECT_GT(untouched.output.size(), 1U);
  }
  EXPECT_TRUE(Joined(FormatWith(4, formatted).output) == formatted);
}

}  // namespace
}  // namespace kovrel
