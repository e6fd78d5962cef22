#pragma once

#include "lexer.h"

namespace kovrel {

// The part of a line an indenter works on; empty for a line it leaves
// exactly as it is: blank, a comment line, a line of foreign text (one that
// begins with "<?"), or one that begins inside a string, a block comment or
// foreign text. Blanks at the end of a line that
// ends inside a string or foreign text belong to it and stay. Advances open
// past the line.
inline TextView CodeLineOf(TextView line, LexState& open) {
  const LexState start = open;
  open = ScanLine(line, start);
  if (start != LexState::Code) return TextView();
  const bool endsInText = open == LexState::String || open == LexState::Foreign;
  const TextView t = endsInText ? TrimLeftView(line) : TrimView(line);
  if (t.size() >= 2 && ((t[0] == u'/' && t[1] == u'/') || (t[0] == u'<' && t[1] == u'?')))
    return TextView();
  return t;
}

}  // namespace kovrel
