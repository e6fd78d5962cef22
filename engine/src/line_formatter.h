#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "block_tracker.h"
#include "block_words.h"
#include "kovrel/formatter.h"
#include "lexer.h"

namespace kovrel {

// Receives output lines, each with the break that follows it.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void Line(TextView line, LineBreak brk) = 0;
  // Every line so far is handed on: a sink that holds lines back writes
  // them out now.
  virtual void Done() {}
  // The next line's indentation is keyword levels' units (see
  // LineFormatter::MovesByLevel).
  virtual void NextLineMoves() {}
};

// What a run carries from one line to the next, apart from lines it holds
// back: compared to tell whether a part of a script formatted on its own
// began the way the lines before it left things.
struct LineCarry {
  LexState open = LexState::Code;  // a string, block comment or foreign text left open
  std::int32_t level = 0;          // the keyword blocks open
  std::int32_t braceLevel = 0;     // the braces open
  bool inInterface = false;
  bool inMacroBody = false;             // inside a text macro's body
  bool started = false;                 // whether text came out before
  bool region = false;                  // inside a region the writer protects
  Directive foreign = Directive::None;  // the novjass or external block we are in
  bool zincSection = false;             // between "//! zinc" and "//! endzinc"
  bool continues = false;               // a Zinc statement goes on
  bool operator==(const LineCarry&) const = default;
};

// The passes in their order, over a script fed one line at a time: for Zinc
// the brace splitter, then the indenter (keyword or brace), then the
// finisher, which trims the text and appends the signature block. A Zinc
// file is Zinc throughout; in any other text the lines from "//! zinc" to
// "//! endzinc" (or the end) are, marker lines included.
//
// Text that is not JASS comes out as it is and counts no level: the lines
// from "//! novjass" to "//! endnovjass" and from "//! externalblock" to
// "//! endexternalblock", and "<?" ... "?>" blocks (see LexState).
//
// A line between the comment lines "// kovrel-format off" and "// kovrel-
// format on" (or the end) comes out as it is, but for its line end; with
// settings.lines every line outside them comes out byte for byte, line end
// included. The indenter follows the levels through such lines, so that the
// code after them is indented right.
//
// A large script can be formatted in parts side by side: the first part by
// a LineFormatter that begins the script, each further one by one that
// continues it from an assumed LineCarry. Every part but the last ends with
// Flush instead of End. The parts' output, one after the other, is the whole
// script's output when each part begins with a line that is not blank, does
// not begin with a brace and holds no "//", and the Carry of each part after
// its last line equals the carry the next part assumed.
class LineFormatter {
 public:
  LineFormatter(const RunSettings& settings, bool zincFile, LineSink& sink);
  // Continues a script: the lines before this part left things as from says,
  // outside every keyword block and text macro body (from.level is 0 and
  // from.inMacroBody false). (Alignment needs no line of the other part: a
  // part begins with a line that opens a block, and such a line neither
  // aligns nor is aligned to.)
  LineFormatter(const RunSettings& settings, bool zincFile, LineSink& sink, const LineCarry& from);
  ~LineFormatter();

  // One line without its line end, and the break that followed it (Usual
  // when none did). The line holds no LF, and a CR only inside a comment.
  void Add(TextView line, LineBreak brk);
  // After the last line: the rest of the output and the signature block.
  void End();
  // After the last line of a part that another part follows: hands out the
  // lines held back, as the next part's first line would.
  void Flush();
  LineCarry Carry() const;

  // Room for what a text of this many bytes will need, taken as it is used.
  void Reserve(size_t bytes);
  // The input lines added so far.
  size_t LinesSeen() const;
  // The blocks opened and closed, their lines counted from this run's start.
  const BlockTracker& Blocks() const;
  // A string or block comment that the lines so far leave open, at the line
  // where it began.
  std::optional<Finding> OpenAtEnd() const;
  // Whether the output so far is what a run that began inside n more
  // keyword blocks (a part that begins in a block left open before it)
  // writes, but for n more units in front of each line the sink was told
  // moves: no closer looked past the blocks opened here, and every line's
  // indentation is units of its level. The Zinc path's levels are braces,
  // which keyword blocks do not move.
  bool MovesByLevel() const;

 private:
  // A line through the passes; with the house style's alignment, one line
  // later than it came, when the line after it is known.
  void AddNow(TextView line, LineBreak brk);
  void AddHeld(TextView below);

  struct Passes;
  std::unique_ptr<Passes> passes_;
};

}  // namespace kovrel
