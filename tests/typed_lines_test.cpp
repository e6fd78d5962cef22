#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kovrel/formatter.h"
#include "kovrel/line_index.h"
#include "kovrel/typing.h"
#include "test_support.h"

namespace kovrel {
namespace {

std::string ReadData(const std::string& name) {
  std::ifstream in(std::string(KOVREL_TEST_DATA) + "/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string Answer(TypedLines& typed, const std::string& text, size_t offset) {
  const std::optional<std::string> blanks = typed.IndentationAt(text, offset);
  return blanks ? *blanks : "?";
}

struct Script {
  const char* name;
  std::string text;
  Language language = Language::Jass;
};

std::vector<Script> Scripts() {
  return {
      {"vJass", ReadData("spells.vj")},
      {"JASS", ReadData("arena.j")},
      {"Zinc", ReadData("orbs.zn"), Language::Zinc},
      {"blocks left open and closers of nothing",
       "function a takes nothing returns nothing\nif x then\nfunction b takes nothing returns "
       "nothing\nendif\nendfunction\nendfunction\nglobals\nendglobals\nendif\nfunction c takes "
       "nothing returns nothing\nloop\nendloop\nendfunction\n"},
      {"regions, novjass, text macros and static ifs",
       "library A\n// kovrel-format off\nfunction f takes nothing returns nothing\nif x then\n// "
       "kovrel-format on\nendif\nendfunction\n//! novjass\nfunction g\nendif\n//! endnovjass\n"
       "//! textmacro M\nfunction $N$ takes nothing returns nothing\nendfunction\n//! "
       "endtextmacro\nstatic if X then\nfunction h takes nothing returns nothing\nelse\nfunction "
       "h takes nothing returns nothing\nendif\nendfunction\nendlibrary\nfunction k takes "
       "nothing returns nothing\nendfunction\n"},
      {"a string and a comment over several lines, CR LF",
       "function f takes nothing returns nothing\r\ncall g(\"a\r\nendfunction\r\nb\")\r\n/*\r\n"
       "endfunction\r\n*/\r\nendfunction\r\nfunction h takes nothing returns nothing\r\nif x "
       "then\r\nendif\r\nendfunction\r\n"},
      {"a lone CR inside a comment",
       "function f takes nothing returns nothing\n// a\rendfunction\nif x then\nendif\n"
       "endfunction\nfunction g takes nothing returns nothing\nendfunction\n"},
      {"Zinc sections",
       "library A\n//! zinc\nlibrary B {\nfunction f() {\nif (x) {\n}\n}\n}\n//! endzinc\n"
       "function g takes nothing returns nothing\nif x then\nendif\nendfunction\nendlibrary\n"},
  };
}

// Every line's indentation, asked in order, from the end back, and at
// random with parts of what was learnt forgotten on the way, is Format's.
TEST(TypedLinesTest, EveryLineTakesTheIndentationFormatGivesIt) {
  for (const Style& style : {KovrelStyle(), ClassicStyle()}) {
    for (const Script& script : Scripts()) {
      RunSettings settings;
      settings.style = style;
      settings.language = script.language;
      const LineIndex lines(script.text);
      std::vector<std::string> expected(lines.Count() + 1);
      for (size_t line = 1; line <= lines.Count(); ++line)
        expected[line] = test::IndentationFormatGives(script.text, settings, line);

      TypedLines forward(settings);
      for (size_t line = 1; line <= lines.Count(); ++line)
        EXPECT_EQ(Answer(forward, script.text, lines.Start(line)), expected[line])
            << script.name << ", line " << line << " in order";
      TypedLines backward(settings);
      for (size_t line = lines.Count(); line >= 1; --line)
        EXPECT_EQ(Answer(backward, script.text, lines.Start(line)), expected[line])
            << script.name << ", line " << line << " from the end";
      std::mt19937 random(7);
      TypedLines shuffled(settings);
      for (int k = 0; k < 200; ++k) {
        const size_t line = 1 + random() % lines.Count();
        if (random() % 4 == 0) forward.Changed(random() % (script.text.size() + 1));
        // Anywhere in the line, not only at its start.
        const size_t length = lines.Start(line + 1) - lines.Start(line);
        const size_t offset = lines.Start(line) + random() % std::max<size_t>(length, 1);
        EXPECT_EQ(Answer(forward, script.text, offset), expected[line])
            << script.name << ", line " << line << " at random";
        EXPECT_EQ(Answer(shuffled, script.text, offset), expected[line])
            << script.name << ", line " << line << " at random";
      }
    }
  }
}

// A text that changes under it: what it learnt before the change still
// holds, what came after is learnt again.
TEST(TypedLinesTest, AChangeIsFollowedFromWhereItBegins) {
  const std::string before = ReadData("spells.vj");
  RunSettings settings;
  settings.style = KovrelStyle();
  TypedLines typed(settings);
  const LineIndex beforeLines(before);
  for (size_t line = 1; line <= beforeLines.Count(); ++line)
    Answer(typed, before, beforeLines.Start(line));
  // An if opened in the middle, never closed: every line after it goes in.
  const size_t at = beforeLines.Start(beforeLines.Count() / 2);
  const std::string after = before.substr(0, at) + "if broken then\n" + before.substr(at);
  typed.Changed(at);
  const LineIndex afterLines(after);
  for (size_t line = afterLines.Count(); line >= 1; --line)
    EXPECT_EQ(Answer(typed, after, afterLines.Start(line)),
              test::IndentationFormatGives(after, settings, line))
        << "line " << line;
  // Bytes that are not UTF-8 before the line: no answer; after it: one.
  std::string broken = after;
  broken[afterLines.Start(3)] = '\xff';
  typed.Changed(afterLines.Start(3));
  EXPECT_FALSE(typed.IndentationAt(broken, afterLines.Start(5)).has_value());
  EXPECT_TRUE(typed.IndentationAt(broken, afterLines.Start(2)).has_value());
  EXPECT_FALSE(typed.IndentationAt(broken, broken.size() + 1).has_value());
}

}  // namespace
}  // namespace kovrel
