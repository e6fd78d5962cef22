#pragma once

// What a run is asked to do: the window's switches, the style, the language
// and the rest of a run's settings.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kovrel/text.h"

namespace kovrel {

// The line break after a line. Most breaks are the one a run writes after
// every line (Usual); a break that stands inside a string literal belongs to
// the string and is kept as it came in. As what follows an input line, Usual
// means that nothing did (the last line of a text); None, in output, that
// nothing follows a last line that comes out as it came.
enum class LineBreak : std::uint8_t { Usual, CrLf, Lf, Cr, None };

// The three switches of the window's check boxes, fixed for one run.
struct FormatOptions {
  bool FormatSpaces = true;
  bool IncludeBrackets = false;
  bool IncludeComma = true;
  bool operator==(const FormatOptions&) const = default;
};

// Input lines first to last, 1-based, both included.
struct LineRange {
  size_t first;
  size_t last;
  bool operator==(const LineRange&) const = default;
};

// What a run does beyond the window's rules. A style is data: the passes
// read its fields and never ask which preset it came from.
struct Style {
  // A minus that follows an operator, "(", "[", ",", "return", "and", "or",
  // "not" or nothing is joined to what follows: "g(-1)", "return -a".
  bool unaryMinus = false;
  // No blank before a comma, at the end of a code line or inside the ends
  // of brackets (but where IncludeBrackets asks for one); one blank between
  // "if", "elseif", "while" or "for" and "(", none between a name and "(".
  bool tidySpacing = false;
  // Blank lines kept in a row at most, outside strings and comments.
  size_t maxBlankLines = SIZE_MAX;
  // No blank at the end of a line, but inside a string or foreign text: blank
  // lines become empty, comment lines end with their text.
  bool trimLineEnds = false;
  // A "//" comment line takes the indentation of the next code line (the
  // closer's, at the end of a block); only the blanks before it change.
  bool commentIndent = false;
  // Keep: a run of blanks inside a code line that lines a token up with one
  // of the code line above or below stays (aligned declarations, trailing
  // comments); the token keeps its place after the indentation. Columns:
  // consecutive declarations line up their names and "=", and consecutive
  // lines their trailing comments. None: one blank, as the window writes.
  enum class Alignment : std::uint8_t { None, Keep, Columns };
  Alignment alignment = Alignment::None;
  // Zinc. Attach: an opening brace ends the line that opens the block
  // ("function f() {"), and "} else {", "} while (x);" and "}).start(30.0);"
  // stay on one line. OwnLine: every brace stands on a line of its own.
  // Keep: each brace stays where it stands.
  enum class Braces : std::uint8_t { OwnLine, Attach, Keep };
  Braces braces = Braces::OwnLine;
  // The bodies of "library" and "scope" stand one level in; off, they stand
  // at the level of the library line (flush left, as many libraries are
  // written).
  bool libraryIndent = true;
  // Zinc: the lines a statement runs on to (after a line whose code ends in
  // an operator, a comma or an opening bracket) stand one level further in,
  // but for one that begins with a brace or ")".
  bool continuationIndent = false;
  bool operator==(const Style&) const = default;
};
// The window's rules, as they have always been.
Style ClassicStyle();
// The house style of kovrel-format: what careful authors write comes back.
Style KovrelStyle();

// What a text is written in. Jass: JASS and vJass, with Zinc between
// "//! zinc" and "//! endzinc"; Zinc: a Zinc file, Zinc throughout (such
// files, loaded with "//! import zinc", have no marker).
enum class Language : std::uint8_t { Jass, Zinc };

struct RunSettings {
  FormatOptions options;
  Style style = ClassicStyle();
  Language language = Language::Jass;
  // The line end written after every line but those inside a string.
  LineBreak lineEnd = LineBreak::CrLf;
  Text apostrophe = u"'";
  // One level of indentation: four spaces, a tab, or 1 to 16 spaces.
  Text indentUnit = u"    ";
  // Whether the signature block is appended; old signature lines go either
  // way.
  bool signature = true;
  // When not empty, only these input lines are formatted: every other line
  // comes out byte for byte, line break included, with the levels followed
  // through it, and no signature line is added or removed.
  std::vector<LineRange> lines;
  // Compare the output with the input before handing it out.
  bool check = true;
  // The most parts a large UTF-8 script is cut into to format them side by
  // side; 0 for two per usable core (none with one core), 1 for none.
  unsigned parts = 0;
};

}  // namespace kovrel
