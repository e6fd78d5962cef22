#pragma once

#include <cstdint>

#include "kovrel/text.h"
#include "lexer.h"

namespace kovrel {

// What a code line does to the blocks, read as the vJass compiler reads it:
// a block word runs to anything that is not a letter, digit or "_" ("endif//",
// "if(x)then"), and the modifiers "private", "public", "static", "constant",
// "stub" and "debug" may stand before it in any order. The levels and the
// findings both read lines this way, so that they never disagree.
struct BlockWords {
  TextView closes;  // the closer the line begins with ("endif", "else"), or empty
  TextView opens;   // what it opens ("if", "static if", "library"), or empty
};

// inInterface: inside an interface, where method lines declare, open nothing.
BlockWords ReadBlockWords(TextView codeLine, bool inInterface);

// The preprocessor's lines ("//! word ..."), read from a line that begins in
// code.
enum class Directive : std::uint8_t {
  None,
  TextMacro,  // its body is code, but the blocks it opens belong to its users
  EndTextMacro,
  RunTextMacro,  // may open or close blocks of its own
  NoVJass,       // documentation up to EndNoVJass, never compiled
  EndNoVJass,
  ExternalBlock,  // input for another tool up to EndExternalBlock
  EndExternalBlock,
};
Directive DirectiveOf(TextView line);
// The directive that ends a region NoVJass or ExternalBlock begins.
Directive EndOfRegion(Directive region);

// Where a text has an LF and a lone CR, a lone CR ends its line unless it
// stands in a "//" comment, which runs to the LF; text that is not JASS is
// not lexed. Follows a text's lines in order for its line splitters.
class LoneCrReader {
 public:
  // Whether a "//" comment begins in the text from a line's start up to its
  // first CR.
  bool CommentRunsOn(TextView beforeCr) const {
    return foreign_ == Directive::None && LineCommentIn(beforeCr, open_);
  }
  // What the lines so far leave open: a string, say (Code inside text that
  // is not JASS, which is not lexed).
  LexState open() const { return open_; }
  // After each line.
  void Passed(TextView line) {
    if (foreign_ != Directive::None) {
      if (DirectiveOf(line) == EndOfRegion(foreign_)) foreign_ = Directive::None;
      return;
    }
    const bool inCode = open_ == LexState::Code;
    open_ = ScanLine(line, open_);
    if (!inCode) return;
    const Directive directive = DirectiveOf(line);
    if (directive == Directive::NoVJass || directive == Directive::ExternalBlock)
      foreign_ = directive;
  }

 private:
  LexState open_ = LexState::Code;
  Directive foreign_ = Directive::None;  // the region of text that is not JASS we are in
};

// Whether a line, trimmed, reads exactly "//! zinc" or "//! endzinc": the
// lines from one to the other (or to the end) are Zinc.
bool IsZincMarker(TextView line);
bool IsEndZincMarker(TextView line);

}  // namespace kovrel
