/*
 * Checks that a large script, cut into parts and formatted piece by piece, comes out the same as
 * in one go. The steps are tested first: where a script may be cut, and whether a part can be
 * compared without its neighbours. Then whole scripts, built by repeating fixture files up to the
 * needed size, are formatted with one part and with up to four, including scripts whose cuts fall
 * inside an open block or string.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "code_tokens.h"
#include "codec.h"
#include "format_job.h"
#include "script_parts.h"

namespace kovrel::cli {
namespace {

std::string Fixture(const std::string& name) {
  // Opened as binary, so that line ends reach the tests as they are in the file.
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
  // The fixture is added whole each time, so the script never stops in the middle of a block. Two
  // parts need at least 2 * 520 * 1024 = 1,064,960 bytes.
  const std::string body = Fixture(fixture);
  while (script.size() < parts * (520u << 10)) script += body;
  return script + tail;
}

// Goes on behind the inserted text, so replacing LF by CR LF does not find the new LF again and
// loop forever.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The number of parts is a wish: the scripts built for two parts are also run with 4. The codec is
// declared before the job that uses it, so it is destroyed after it.
Outcome FormatWith(unsigned parts, const std::string& script,
                   const std::function<void(std::string&)>& afterFormat = {}) {
  std::string error;
  auto codec = Codec::Open("", error);
  JobSettings settings;
  settings.parts = parts;
  FormatJob job(settings, *codec);
  job.afterFormat = afterFormat;
  return job.Format(script);
}

TEST(PartStartsTest, FindsLinesOutsideEveryBlock) {
  // The lines start at 0, 10, 21, 38, 49 and 60. From offset 1 the line at 21 is passed over for
  // its comment, so the cut is at 49, before the tab. Offsets 1 and 12 both lead there and give
  // one cut; from 51 no library line is left.
  const std::string vjass =
      "library A\nendlibrary\n  library B // x\nendlibrary\n\tlibrary C\nendlibrary\n";
  const struct {
    const char* name;
    std::string script;
    bool zinc;
    std::vector<size_t> near, starts;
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
  };
  for (const auto& c : cases) {
    // Each start is the first byte of a line. In the last row "libraryB" at 10 does not count,
    // while the bare word at 10 + 9 = 19 does.
    EXPECT_EQ(PartStarts(c.script, c.zinc, c.near), c.starts) << c.name;
  }
}

// changedAt is an offset into the text before formatting: "set x=1\n" takes 8 bytes and the
// changed a is 7 further on, hence 15. clean is false where a string, block comment or rawcode is
// still open at the end of a part, since the next part would then start inside it; for the last
// part nothing follows, so it does not matter.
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
      {"a rawcode escapes its line end", "set c='\\\n", "set c = '\\\n", false, std::nullopt,
       false},
      {"the last part may end anyhow", "set s=\"a", "set s = \"a", true, std::nullopt, true},
  };
  for (const auto& c : cases) {
    const PartComparison result = ComparePart(c.before, c.after, c.last);
    EXPECT_EQ(result.changedAt, c.changedAt) << c.name;
    EXPECT_EQ(result.clean, c.clean) << c.name;
  }
}

TEST(FormatInPartsTest, PartsGiveWhatOneRunGives) {
  const std::string unclosed = "function outer takes nothing returns nothing\n";
  const struct {
    const char* name;
    std::string script;
    bool cut;  // whether the output comes in parts
  } cases[] = {
      {"plain JASS", Large("", "arena.j", ""), true},
      {"vJass in four parts", Large("", "spells.vj", "", 4), true},
      {"Zinc", Large("", "orbs.zn", ""), true},
      {"CR LF and a byte-order mark",
       "\xEF\xBB\xBF" + Replace(Large("", "spells.vj", ""), "\n", "\r\n"), true},
      // Cuts whose guess fails: every library stands one level deep, or
      // inside a string; the first part goes on with the rest.
      {"a block left open before", Large(unclosed, "spells.vj", "endfunction\n"), false},
      {"a string left open before", Large("set s = \"\n", "spells.vj", "\"\n"), false},
      // The safety check cannot compare parts where a rawcode swallows the
      // line end before a cut; it compares the whole output instead.
      {"a rawcode escaping its line end",
       Replace(Large("", "spells.vj", ""), "endlibrary\n", "endlibrary\nset c = '\\\n"), true},
  };
  for (const auto& c : cases) {
    const Outcome whole = FormatWith(1, c.script);
    const Outcome parts = FormatWith(4, c.script);
    ASSERT_EQ(whole.kind, Outcome::Changed) << c.name << ": " << whole.problem;
    EXPECT_EQ(parts.kind, whole.kind) << c.name << ": " << parts.problem;
    // More than one piece shows that the cuts were really used; otherwise equal texts would prove
    // little.
    EXPECT_EQ(parts.output.size() > 1, c.cut) << c.name;
    // Compared with == inside EXPECT_TRUE, so a failure does not print two texts of a megabyte or
    // more.
    EXPECT_TRUE(Joined(parts.output) == Joined(whole.output)) << c.name;
  }
}

TEST(FormatInPartsTest, TheSafetyCheckNamesTheLineInTheWholeFile) {
  const std::string script = Large("", "spells.vj",
                                   "function Last takes nothing returns nothing\n"
                                   "call Unique(\"x\")\nendfunction\n");
  // The script ends with a line break, so the number of breaks is the number of the last line,
  // endfunction; the call stands one line above it.
  const size_t line = static_cast<size_t>(std::count(script.begin(), script.end(), '\n')) - 1;
  const Outcome outcome = FormatWith(4, script, [](std::string& piece) {
    // The hook may be given a piece without the call, which it leaves alone. The x is 8 characters
    // after the U: six letters, the bracket and the quote come before it.
    if (const size_t at = piece.find("Unique(\"x\")"); at != std::string::npos) piece[at + 8] = 'y';
  });
  EXPECT_EQ(outcome.kind, Outcome::Failed);
  // The damage is near the end of a script large enough to be cut, so a line counted from the
  // start of its part would be too small.
  EXPECT_NE(outcome.problem.find("at line " + std::to_string(line) + ";"), std::string::npos)
      << outcome.problem;
  EXPECT_TRUE(outcome.output.empty());
}

}  // namespace
}  // namespace kovrel::cli
