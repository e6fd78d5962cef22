#pragma once

#include "lexer.h"

namespace kovrel {

// The tokens of a code line as the check reads them (the spacing rules use
// them to make sure they never part or join one).

// The units of names and numbers.
inline bool IsNameUnit(char16_t c) {
  return c >= 0x80 || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
         (c >= u'0' && c <= u'9') || c == u'_' || c == u'.' || c == u'$';
}

// The operators of two units, those of the neighbouring dialects included.
inline bool IsTwoUnitOperator(char16_t a, char16_t b) {
  if (b == u'=')
    return a == u'=' || a == u'!' || a == u'<' || a == u'>' || a == u'+' || a == u'-' ||
           a == u'*' || a == u'/' || a == u'~';
  return (a == u'-' && b == u'>') || (a == u'+' && b == u'+') || (a == u'?' && b == u'>');
}

// Hands each token of a line that begins in code to onToken(SegmentKind kind,
// size_t begin, size_t end), in order: names and numbers, operators of one
// or two units (kind Code), and each literal, comment or foreign text whole.
// Returns what the line leaves open.
template <class OnToken>
LexState ForEachToken(TextView line, OnToken&& onToken) {
  return ScanLine(line, LexState::Code, [&](SegmentKind kind, size_t begin, size_t end) {
    if (kind != SegmentKind::Code) {
      onToken(kind, begin, end);
      return;
    }
    for (size_t i = begin; i < end;) {
      // Blanks part tokens; other control units are tokens of their own,
      // which no spacing may take away.
      if (line[i] == u' ' || line[i] == u'\t') {
        ++i;
        continue;
      }
      size_t next = i + 1;
      if (IsNameUnit(line[i])) {
        while (next < end && IsNameUnit(line[next])) ++next;
      } else if (next < end && IsTwoUnitOperator(line[i], line[next])) {
        ++next;
      }
      onToken(SegmentKind::Code, i, next);
      i = next;
    }
  });
}

}  // namespace kovrel
