#pragma once

#include <cstdint>

#include "block_tracker.h"
#include "buffers.h"
#include "lexer.h"
#include "line_normaliser.h"

namespace kovrel {

// AlignJass: indents JASS and vJass by keyword depth, one line in, one line
// out. Code lines are normalised first; blank lines, comment lines and lines
// that begin inside a string or a block comment are left as they are.
class KeywordIndenter {
 public:
  KeywordIndenter(const FormatOptions& options, TextView indentUnit, BlockTracker& blocks)
      : normaliser_(options), unit_(indentUnit), blocks_(blocks) {}

  // The view returned stays valid until the next call.
  TextView Process(TextView line);
  // A line that comes out as it is: only what it opens, closes and leaves
  // open is followed.
  void Follow(TextView line) { Process(line); }

  // What the indenter carries from one line to the next.
  LexState open() const { return open_; }
  std::int32_t level() const { return level_; }
  // The level the last line was indented at, or kUnleveled.
  std::int32_t lineLevel() const { return lineLevel_; }
  bool inInterface() const { return inInterface_; }
  void Continue(LexState open, std::int32_t level, bool inInterface) {
    open_ = open;
    level_ = level;
    inInterface_ = inInterface;
  }

 private:
  void TrackBlocks(TextView line);

  LineNormaliser normaliser_;
  Text unit_;
  BlockTracker& blocks_;
  LexState open_ = LexState::Code;
  std::int32_t level_ = 0;
  std::int32_t lineLevel_ = 0;
  bool inInterface_ = false;
  UnitBuffer<char16_t> indented_;
};

}  // namespace kovrel
