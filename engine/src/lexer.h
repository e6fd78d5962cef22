#pragma once

#include <cstdint>

#include "kovrel/text.h"
#include "unit_ranges.h"

namespace kovrel {

// What is still open at the end of a line and carries into the next one.
// A rawcode ('A00B') or a line comment always ends with its line. Foreign
// text is a "<?" ... "?>" block that a preprocessor of some World Editor
// variants runs (it holds Lua): it comes back as written, like a string.
enum class LexState : std::uint8_t { Code, String, BlockComment, Foreign };

enum class SegmentKind : std::uint8_t { Code, String, Rawcode, LineComment, BlockComment, Foreign };

namespace lexer_detail {

struct LiteralEnd {
  size_t end;   // position after the literal
  bool closed;  // false when the line ended first
};

// Inside a literal a backslash escapes the next unit.
inline LiteralEnd SkipLiteral(TextView line, size_t from, char16_t quote) {
  const UnitRange stops[] = {{u'\\', u'\\'}, {quote, quote}};
  for (size_t i = from; (i = FindInRanges(line, i, line.size(), stops)) < line.size(); ++i) {
    if (line[i] == u'\\') {
      ++i;
    } else {
      return {i + 1, true};
    }
  }
  return {line.size(), false};
}

}  // namespace lexer_detail

// Cuts one line into segments, left to right, and returns what is open at
// its end. Literal segments include their quotes; a literal with no closing
// quote runs to the end of the line. Quotes inside comments open nothing.
// onSegment(SegmentKind kind, size_t begin, size_t end) gets half-open
// 0-based ranges that together cover the line.
template <class OnSegment>
LexState ScanLine(TextView line, LexState start, OnSegment&& onSegment) {
  using lexer_detail::SkipLiteral;
  const size_t size = line.size();
  size_t pos = 0;

  if (start == LexState::String) {
    const auto [end, closed] = SkipLiteral(line, 0, u'"');
    if (end > 0) onSegment(SegmentKind::String, size_t{0}, end);
    if (!closed) return LexState::String;
    pos = end;
  } else if (start == LexState::BlockComment || start == LexState::Foreign) {
    const bool comment = start == LexState::BlockComment;
    const size_t close = line.find(comment ? u"*/" : u"?>");
    const size_t end = close == TextView::npos ? size : close + 2;
    if (end > 0)
      onSegment(comment ? SegmentKind::BlockComment : SegmentKind::Foreign, size_t{0}, end);
    if (close == TextView::npos) return start;
    pos = end;
  }

  size_t codeStart = pos;
  auto flushCode = [&](size_t end) {
    if (end > codeStart) onSegment(SegmentKind::Code, codeStart, end);
  };
  // Only quotes, slashes and "<?" open anything.
  constexpr UnitRange kOpeners[] = {{u'"', u'"'}, {u'\'', u'\''}, {u'/', u'/'}, {u'<', u'<'}};
  while ((pos = FindInRanges(line, pos, size, kOpeners)) < size) {
    const char16_t unit = line[pos];
    if (unit == u'"' || unit == u'\'') {
      flushCode(pos);
      const auto [end, closed] = SkipLiteral(line, pos + 1, unit);
      onSegment(unit == u'"' ? SegmentKind::String : SegmentKind::Rawcode, pos, end);
      if (unit == u'"' && !closed) return LexState::String;
      pos = codeStart = end;
    } else if (unit == u'/' && pos + 1 < size && line[pos + 1] == u'/') {
      flushCode(pos);
      onSegment(SegmentKind::LineComment, pos, size);
      return LexState::Code;
    } else if (pos + 1 < size && ((unit == u'/' && line[pos + 1] == u'*') ||
                                  (unit == u'<' && line[pos + 1] == u'?'))) {
      // A block comment or foreign text: to its closer or the line's end.
      const bool comment = unit == u'/';
      flushCode(pos);
      const size_t close = line.find(comment ? u"*/" : u"?>", pos + 2);
      const size_t end = close == TextView::npos ? size : close + 2;
      onSegment(comment ? SegmentKind::BlockComment : SegmentKind::Foreign, pos, end);
      if (close == TextView::npos) return comment ? LexState::BlockComment : LexState::Foreign;
      pos = codeStart = end;
    } else {
      ++pos;
    }
  }
  flushCode(size);
  return LexState::Code;
}

inline LexState ScanLine(TextView line, LexState start) {
  return ScanLine(line, start, [](SegmentKind, size_t, size_t) {});
}

// Where a text has an LF and a lone CR, a lone CR ends its line unless it
// stands in a "//" comment, which runs to the LF. Tells, for the text from
// a line's start up to its first CR, whether such a comment begins in it.
inline bool LineCommentIn(TextView beforeCr, LexState start) {
  bool comment = false;
  ScanLine(beforeCr, start, [&](SegmentKind kind, size_t, size_t) {
    comment = comment || kind == SegmentKind::LineComment;
  });
  return comment;
}

}  // namespace kovrel
