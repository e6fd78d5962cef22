// Random scripts of the pieces that trip formatters: JASS words, quotes,
// comment marks, runs of "-" and "=", the neighbouring dialects' operators,
// preprocessor lines and every kind of line break. None may be refused: the
// spacing never changes a code token, so a refusal is a fault of ours.

#include <gtest/gtest.h>

#include <random>

#include "kovrel/line_index.h"
#include "kovrel/outline.h"
#include "test_support.h"

namespace kovrel {
namespace {

using test::ToUtf8;

// Joins 1 to 80 randomly drawn pieces with nothing between them, so neighbours can run together
// into tokens the table does not list: "-" and "-" give "--", "x" and "1" give "x1", "/" and "*"
// open a comment. The generator is taken by reference because each call must go on from where the
// last one stopped; a copy would yield the same script every time.
std::string RandomScript(std::mt19937& random) {
  // Each entry is equally likely, so the ones listed twice ("-", "=", a blank, a line feed and
  // "then") come up twice as often. Openers and closers are drawn independently: blocks, strings
  // and comments left open are part of the mix.
  static const char* const kPieces[] = {"function f takes nothing returns nothing",
                                        "endfunction",
                                        "if",
                                        "then",
                                        "else",
                                        "endif",
                                        "loop",
                                        "endloop",
                                        "library L",
                                        "endlibrary",
                                        "struct S",
                                        "endstruct",
                                        "stub method m",
                                        "endmethod",
                                        "static if",
                                        "call g(",
                                        ")",
                                        "set x",
                                        "x",
                                        "1",
                                        "-",
                                        "-",
                                        "=",
                                        "=",
                                        "==",
                                        "<",
                                        ">",
                                        "*",
                                        "/",
                                        "+",
                                        "++",
                                        "~",
                                        "!",
                                        "?",
                                        "<?",
                                        "?>",
                                        "<?=",
                                        ",",
                                        "(",
                                        "{",
                                        "}",
                                        "\"",
                                        "'",
                                        "\\",
                                        "//",
                                        "/*",
                                        "*/",
                                        " ",
                                        " ",
                                        "  ",
                                        "\t",
                                        "\n",
                                        "\n",
                                        "\r\n",
                                        "\r",
                                        "//! novjass\n",
                                        "//! endnovjass\n",
                                        "//! zinc\n",
                                        "//! endzinc\n",
                                        "//! textmacro T\n",
                                        "//! endtextmacro\n",
                                        "// kovrel-format off\n",
                                        "// kovrel-format on\n",
                                        "debug",
                                        "then"};
  // Both ends of the range can be drawn, hence the last index and not the size.
  std::uniform_int_distribution<size_t> pick(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> length(1, 80);
  std::string script;
  for (int k = length(random); k > 0; --k) script += kPieces[pick(random)];
  return script;
}

TEST(HostileInputTest, EveryRandomScriptIsFormattedAndSettles) {
  // The fixed seed repeats the same scripts from run to run with one standard library. Another
  // library may turn the same numbers into other picks, so a failing script is best taken from the
  // message.
  std::mt19937 random(23);
  for (int i = 0; i < 900 && !HasFailure(); ++i) {
    const std::string script = RandomScript(random);
    for (const Language language : {Language::Jass, Language::Zinc}) {
      RunSettings settings;
      settings.language = language;
      if ((i & 4) != 0) {
        // The house style under each of its keys in turn.
        settings.style = KovrelStyle();
        // Each key steps at its own pace, so 144 values of i go through all their combinations.
        // For i = 100, bit 4 is set and the keys are 12 % 3 = 0, 4 % 3 = 1 and 1 % 2 = 1, which
        // turns commentIndent off. The casts reach the values 0 to 2; a further enumerator needs a
        // larger divisor here.
        settings.style.alignment = static_cast<Style::Alignment>(i / 8 % 3);
        settings.style.braces = static_cast<Style::Braces>(i / 24 % 3);
        settings.style.commentIndent = i / 72 % 2 == 0;
      }
      settings.options.IncludeBrackets = (i & 1) != 0;
      settings.options.IncludeComma = (i & 2) == 0;
      const FormatResult once = Format(script, settings);
      // The line number is read only when the assertion fails, and then change is set.
      ASSERT_FALSE(once.change) << "refused at line " << once.change->line << ":\n" << script;
      std::string output;
      for (const std::string& piece : once.output) output += piece;
      const FormatResult twice = Format(output, settings);
      ASSERT_FALSE(twice.change) << script;
      // The output of the first run may come in several pieces and is joined above. Here the first
      // piece alone must equal the whole text, so a settled script has to come back undivided.
      ASSERT_EQ(twice.output.front(), output) << "a second run changes it:\n" << script;
    }
    // An editor's outline of it: every block within the script's lines.
    const size_t lineCount = LineIndex(script).Count();
    // The blocks are read from the raw script, not from the formatted output, and are measured
    // against that same script's line count.
    for (const ScriptBlock& block :
         ScriptBlocks(script, (i & 8) != 0 ? Language::Zinc : Language::Jass)) {
      // Lines count from 1. A block whose closer was never drawn still needs a last line that
      // exists.
      ASSERT_LE(1U, block.firstLine) << script;
      ASSERT_LE(block.firstLine, block.lastLine) << script;
      ASSERT_LE(block.lastLine, lineCount) << script;
    }
  }
}

}  // namespace
}  // namespace kovrel
