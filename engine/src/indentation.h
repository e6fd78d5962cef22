#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

#include "buffers.h"
#include "kovrel/text.h"
#include "lexer.h"

namespace kovrel {

// What an indenter reports for a line it did not indent by level (blank,
// comment, or begun inside a string or a block comment).
constexpr std::int32_t kUnleveled = INT32_MIN;

// Writes body behind level copies of unit (none at level 0 or below) into out
// and returns it; returns line itself when it already reads so, so that
// formatting a formatted script copies nothing.
inline TextView Indented(TextView unit, std::int32_t level, TextView body, TextView line,
                         UnitBuffer<char16_t>& out) {
  const size_t width = unit.size();
  const size_t indent = width * static_cast<size_t>(std::max(level, 0));
  bool same = line.size() == indent + body.size() && SameUnits(line.substr(indent), body);
  for (size_t at = 0; same && at < indent; at += width) same = line.substr(at, width) == unit;
  if (same) return line;
  char16_t* room = out.Room(indent + body.size());
  for (size_t at = 0; at < indent; at += width) std::copy(unit.begin(), unit.end(), room + at);
  std::copy(body.begin(), body.end(), room + indent);
  return TextView(room, indent + body.size());
}

// What alignment sees of a line: comment lines and a single blank line
// between two code lines leave them neighbours, so that a table whose rows
// are documented keeps its columns. A preprocessor line ("//! zinc",
// "//! novjass", "//! textmacro") ends a table as code does: what follows
// it may go another way.
enum class RowShape : std::uint8_t { Blank, Comment, Code };

inline RowShape RowShapeOf(TextView line) {
  const TextView t = TrimLeftView(line);
  if (t.empty()) return RowShape::Blank;
  const bool comment = t.size() >= 2 && t[0] == u'/' && t[1] == u'/';
  return comment && !(t.size() >= 3 && t[2] == u'!') ? RowShape::Comment : RowShape::Code;
}

// Whether a line an indenter leaves as it is may stand between two rows of
// a table: a blank or comment line begun in code, but not a line of a block
// comment or string.
inline bool StandsBetweenRows(TextView line, LexState start) {
  return start == LexState::Code && RowShapeOf(line) != RowShape::Code;
}

// The code row above the next line, for alignment: comment lines pass over
// it, and so does one blank line, but not two in a row.
struct RowAbove {
  Text line;
  bool blank = false;  // the last line passed was blank
  // After a line that is not code.
  void Passed(RowShape shape) {
    if (shape == RowShape::Blank && blank) line.clear();
    blank = shape == RowShape::Blank;
  }
};

// The columns a line's leading blanks take, a tab counting as four.
inline std::int64_t LeadWidth(TextView line) {
  std::int64_t width = 0;
  for (const char16_t unit : line) {
    if (unit == u' ') {
      ++width;
    } else if (unit == u'\t') {
      width += 4;
    } else {
      break;
    }
  }
  return width;
}

// Where the first line of a block comment moved by shift columns, a line
// inside it moves as far: its leading blanks are written anew in units of
// the indentation (tabs, where it is a tab, for every four columns), and
// the rest comes as it was. A blank line stays as it is.
class CommentLineShift {
 public:
  // After a line that begins in code, body indented at level. A blank the
  // spacing puts before an operator that begins the line is the body's, not
  // the indentation's (and goes from a first line), so it moves nothing.
  void Opened(TextView line, TextView body, TextView unit, std::int32_t level) {
    const std::int64_t unitWidth = unit == u"\t" ? 4 : static_cast<std::int64_t>(unit.size());
    shift_ = unitWidth * std::max(level, 0) -
             std::max<std::int64_t>(LeadWidth(line) - LeadWidth(body), 0);
    byLevel_ = true;
  }
  void Stop() {
    shift_ = 0;
    byLevel_ = false;
  }
  // Whether the lines move with the level of a first line (not after Stop).
  bool byLevel() const { return byLevel_; }
  // Whether Apply's result for line, with the first line deeper by whole
  // units, is that many units in front of what it gives now. A shift
  // writes the blanks in units, so that holds where the line moves right
  // now; else its blanks must be written so already (they may stay as
  // they are) and none may be cut off. (A blank line, which stays as it
  // is, is not asked about.)
  bool MovesByUnits(TextView line, TextView unit) const {
    if (shift_ > 0) return true;
    // Written in units: tabs then fewer than four spaces, or spaces only.
    const bool tabs = unit == u"\t";
    size_t at = 0;
    while (tabs && at < line.size() && line[at] == u'\t') ++at;
    const size_t spacesFrom = at;
    while (at < line.size() && line[at] == u' ') ++at;
    if (at < line.size() && line[at] == u'\t') return false;
    if (tabs && at - spacesFrom > 3) return false;
    return LeadWidth(line) + shift_ >= 0;
  }
  TextView Apply(TextView line, TextView unit) {
    if (shift_ == 0) return line;
    size_t lead = 0;
    while (lead < line.size() && (line[lead] == u' ' || line[lead] == u'\t')) ++lead;
    if (lead == line.size()) return line;
    const std::int64_t width = std::max<std::int64_t>(LeadWidth(line) + shift_, 0);
    const bool tabs = unit == u"\t";
    const auto size = static_cast<size_t>(tabs ? width / 4 + width % 4 : width);
    char16_t* room = out_.Room(size + line.size() - lead);
    size_t at = 0;
    if (tabs) {
      for (std::int64_t k = 0; k < width / 4; ++k) room[at++] = u'\t';
      for (std::int64_t k = 0; k < width % 4; ++k) room[at++] = u' ';
    } else {
      for (std::int64_t k = 0; k < width; ++k) room[at++] = u' ';
    }
    std::copy(line.begin() + static_cast<std::ptrdiff_t>(lead), line.end(), room + at);
    return TextView(room, at + line.size() - lead);
  }

 private:
  std::int64_t shift_ = 0;
  bool byLevel_ = false;
  UnitBuffer<char16_t> out_;
};

}  // namespace kovrel
