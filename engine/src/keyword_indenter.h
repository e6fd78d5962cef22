#pragma once

#include <cstdint>
#include <memory>

#include "aligned_lines.h"
#include "block_tracker.h"
#include "block_words.h"
#include "buffers.h"
#include "indentation.h"
#include "lexer.h"
#include "line_normaliser.h"

namespace kovrel {

// AlignJass: indents JASS and vJass by keyword depth, one line in, one line
// out. Code lines are normalised first; blank lines, comment lines and lines
// that begin inside a string, a block comment or foreign text are left as
// they are. A line stands at the level of the blocks open around it (see
// BlockStack); a closer at the level of the block it closes.
class KeywordIndenter {
 public:
  KeywordIndenter(const FormatOptions& options, const Style& style, TextView indentUnit,
                  BlockTracker& blocks)
      : normaliser_(options, style),
        unit_(indentUnit),
        moveCommentLines_(style.commentIndent),
        libraryIndent_(style.libraryIndent),
        blocks_(blocks) {
    if (style.alignment == Style::Alignment::Keep && options.FormatSpaces)
      aligned_ = std::make_unique<AlignedLines>(options, style);
  }

  // The view returned stays valid until the next call.
  TextView Process(TextView line);
  // The lines written before and after the next one, for alignment; they
  // must stay valid until it is processed.
  void SetNeighbours(TextView above, TextView below) {
    above_ = above;
    below_ = below;
  }
  // A line that comes out as it is: only what it opens, closes and leaves
  // open is followed.
  void Follow(TextView line) {
    Process(line);
    shift_.Stop();
  }
  // A text macro's body begins: the blocks it opens and closes are its
  // users' business, so the level after its end is the level before it.
  void MacroBodyBegins();
  void MacroBodyEnds();
  void MacroRun() { stack_.MacroRun(); }

  // What the indenter carries from one line to the next.
  LexState open() const { return open_; }
  std::int32_t level() const { return LevelOf(stack_.depth()); }
  // The blocks open, whatever their level.
  std::int32_t depth() const { return static_cast<std::int32_t>(stack_.depth()); }
  // The level the last line was indented at, or kUnleveled.
  std::int32_t lineLevel() const { return lineLevel_; }
  // Whether the last line's indentation grows by a unit a level where the
  // blocks around it are deeper (a code line, or a line of a block comment
  // that moves with it).
  bool lineMoves() const { return lineMoves_; }
  // Whether every line so far would stand as many levels deeper, with the
  // same text behind its indentation, had the text begun inside open
  // blocks: no closer looked past the blocks opened here, no block comment
  // line lost blanks to a shift or held blanks not written in units, and
  // library bodies are indented.
  bool movesByLevel() const { return movesByLevel_ && libraryIndent_; }
  bool inInterface() const { return inInterface_; }
  bool inMacroBody() const { return inMacroBody_; }
  // Continues a script at a line outside every block.
  void Continue(LexState open, bool inInterface) {
    open_ = open;
    inInterface_ = inInterface;
  }

 private:
  TextView Normalised(TextView t, const BlockWords& words, std::int32_t levelAbove);
  // The level of a line at a depth of blocks: libraries and scopes count
  // for none where their bodies stand flush.
  std::int32_t LevelOf(size_t depth) const {
    if (!libraryIndent_) depth -= stack_.LibrariesBelow(depth);
    return static_cast<std::int32_t>(depth);
  }

  LineNormaliser normaliser_;
  std::unique_ptr<AlignedLines> aligned_;  // where the style keeps alignment
  TextView above_;
  TextView below_;
  Text unit_;
  // The lines inside a block comment move with its first line.
  bool moveCommentLines_;
  bool libraryIndent_;
  CommentLineShift shift_;
  BlockTracker& blocks_;
  BlockStack stack_;
  LexState open_ = LexState::Code;
  std::int32_t lineLevel_ = 0;
  bool lineMoves_ = false;
  bool movesByLevel_ = true;
  std::int32_t codeLevel_ = 0;  // of the last code line, across comment and blank lines
  bool inInterface_ = false;
  bool inMacroBody_ = false;
  BlockStack beforeMacro_;
  bool interfaceBeforeMacro_ = false;
  UnitBuffer<char16_t> indented_;
};

}  // namespace kovrel
