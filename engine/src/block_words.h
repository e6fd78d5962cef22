#pragma once

#include <cstdint>

#include "kovrel/text.h"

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

// Whether a line, trimmed, reads exactly "//! zinc" or "//! endzinc": the
// lines from one to the other (or to the end) are Zinc.
bool IsZincMarker(TextView line);
bool IsEndZincMarker(TextView line);

}  // namespace kovrel
