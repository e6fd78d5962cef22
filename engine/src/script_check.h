#pragma once

// The check that formatting kept what the writer wrote. It reads both texts
// with a small lexer of its own, independent of the formatter's, and
// compares, in order:
// - the code tokens: names, numbers, operators and punctuation, letter case
//   kept (white space may move, appear and go);
// - every string and rawcode, unit for unit, line breaks inside included;
// - the text of every comment, white space at line ends aside, any line
//   break inside a block comment equal to any other.
// White space at the very end of either text is left out, and so is what
// the formatter itself adds and removes: old signature lines (a comment
// alone on its line that reads as one of them, which it empties) and the
// output's closing signature block.

#include <optional>
#include <string>
#include <string_view>

#include "kovrel/formatter.h"

namespace kovrel {

// The text the formatter adds and removes around the code: its two
// signature lines and the line end of its output.
struct Signature {
  Signature(TextView signature, TextView download, LineBreak lineEnd,
            bool commentLinesMove = false);
  // The output's closing block: two empty lines and the two signature lines.
  Text block;
  std::string blockUtf8;
  // The lines themselves, each beginning with "//".
  Text lines[2];
  std::string linesUtf8[2];
  // Whether the blanks that begin the lines inside a block comment may
  // change (the house style moves them with the comment's first line).
  bool commentLinesMove;
};

struct Difference {
  size_t at;  // position in before
  CodeChange::Kind kind;
};

// Where formatting before into after would change the code, a string or a
// comment, or nothing.
std::optional<Difference> FindDifference(TextView before, TextView after,
                                         const Signature& signature);
std::optional<Difference> FindDifference(std::string_view before, std::string_view after,
                                         const Signature& signature);

// The same comparison token by token only, without first reading both
// unit for unit where they hold the same units: the same answer, slower.
// Tests hold the two against each other.
std::optional<Difference> FindDifferenceByTokens(std::string_view before, std::string_view after,
                                                 const Signature& signature);

// The comparison for a part of a UTF-8 script cut at a line start, whose
// output ends with a line end; last says that no text follows it. Where the
// parts before it ended clean, a difference found here is one in the whole
// script. A part ends clean when no string or block comment runs on to its
// end on either side; where one does, the parts cannot be compared on their
// own.
struct PartComparison {
  std::optional<Difference> difference;
  bool clean;
};
PartComparison ComparePart(std::string_view before, std::string_view after, bool last,
                           const Signature& signature);

}  // namespace kovrel
