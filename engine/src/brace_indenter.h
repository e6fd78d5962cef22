#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "aligned_lines.h"
#include "block_tracker.h"
#include "buffers.h"
#include "finisher.h"
#include "held_lines.h"
#include "indentation.h"
#include "lexer.h"
#include "line_normaliser.h"

namespace kovrel {

// The house style's Zinc braces, over the pieces the splitter cut: an
// opening brace goes to the end of the code line before it ("function f()
// {"), and what goes on from a closing brace ("else", "while" after a "do"
// block, ")", ";", ",") to its line ("} else {", "}).start(30.0);"). One
// piece is held until the next shows whether it joins it.
class BraceJoiner {
 public:
  // keepsNoBlankLines: the finisher drops every blank line in code, so one
  // parts nothing here either (or a second run would join what it parted).
  explicit BraceJoiner(bool keepsNoBlankLines = false) : dropBlank_(keepsNoBlankLines) {}
  template <class Emit>
  void Add(TextView piece, LineBreak brk, Emit&& emit);
  template <class Emit>
  void Flush(Emit&& emit) {
    pieceLine_ = heldLine_;
    if (holding_) emit(TextView(held_), heldBreak_);
    holding_ = false;
    pieceLine_ = line_;
  }
  // The input line the pieces added now come from, and the one the piece
  // being handed on came from: a piece held back goes on with a later line.
  void SetLine(size_t line) { line_ = pieceLine_ = line; }
  size_t pieceLine() const { return pieceLine_; }

 private:
  // What a piece holds in code: its first and last unit there, whether a
  // "//" comment ends it, and what it leaves open.
  struct Reading {
    char16_t first = 0;         // the first unit in code that is no blank, or 0
    char16_t last = 0;          // the last unit in code that is no blank, or 0
    bool single = false;        // only one unit in code is no blank
    bool comment = false;       // a comment or foreign text in it
    bool commentFirst = false;  // it begins with one
    LexState open = LexState::Code;
    TextView lastWord;  // the word its code ends with
  };
  Reading Read(TextView piece, LexState start) const;

  bool dropBlank_;
  LexState open_ = LexState::Code;  // after the pieces added so far
  size_t line_ = 0;
  size_t heldLine_ = 0;
  size_t pieceLine_ = 0;
  bool holding_ = false;
  Text held_;
  LineBreak heldBreak_ = LineBreak::Usual;
  bool heldJoinable_ = false;  // code to its end: a brace may follow it
  bool heldCloses_ = false;    // a closing brace, that what goes on from it may join
  bool heldClosedDo_ = false;  // the block it closes began with "do"
  bool heldEndsWithDo_ = false;
  static bool IsWordChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_';
  }
  std::vector<bool> doBlocks_;  // for each brace open, whether "do" opened it
};

// AlignZinc's first pass: moves every brace that stands in code onto a line
// of its own and drops the blank lines directly above a brace that stands
// alone once the line is cut. Blank lines are held back until the next line
// shows whether they go. Lines that begin inside a string or a block comment
// are left whole. With attach, the pieces go through a BraceJoiner; with
// keep, lines go on whole, only followed.
class BraceSplitter {
 public:
  explicit BraceSplitter(const Style& style = ClassicStyle())
      : attach_(style.braces == Style::Braces::Attach),
        keep_(style.braces == Style::Braces::Keep),
        joiner_(style.maxBlankLines == 0) {}
  // Hands the pieces of line, and held lines before them, to
  // emit(TextView piece, LineBreak brk). Every piece of the line comes with
  // brk, the break that followed it; only the last can end inside a string.
  template <class Emit>
  void Process(TextView line, LineBreak brk, Emit&& emit);
  // After the last line: hands on the held lines.
  template <class Emit>
  void Flush(Emit&& emit) {
    held_.Release([&](TextView piece, LineBreak brk) { Out(piece, brk, emit); });
    if (attach_) joiner_.Flush(emit);
  }
  LexState open() const { return open_; }
  void Continue(LexState open) { open_ = open; }
  // The input line the lines processed now come from, and the one the
  // piece being handed on came from (findings name it).
  void SetLine(size_t line) {
    line_ = line;
    joiner_.SetLine(line);
  }
  size_t PieceLine() const { return attach_ ? joiner_.pieceLine() : line_; }
  // The finisher empties old signature lines: they count as blank here, so
  // that one between blank lines and a brace does not keep the blank lines
  // for one run and lose them in the next.
  void BlankSignatureLines(const Finisher* finisher) { signatures_ = finisher; }
  // A line that comes out as it is, uncut: the held lines go on before it.
  template <class Emit>
  void Follow(TextView line, Emit&& emit) {
    Flush(emit);
    open_ = ScanLine(line, open_);
  }

 private:
  template <class Emit>
  void Out(TextView piece, LineBreak brk, Emit&& emit) {
    if (attach_) {
      joiner_.Add(piece, brk, emit);
    } else {
      emit(piece, brk);
    }
  }

  bool attach_;
  bool keep_;
  size_t line_ = 0;
  const Finisher* signatures_ = nullptr;
  BraceJoiner joiner_;
  LexState open_ = LexState::Code;
  std::vector<size_t> braces_;
  HeldLines held_;
};

// AlignZinc's second pass: indents the split lines by brace depth, one line
// in, one line out; code lines other than a lone brace are normalised first.
class BraceIndenter {
 public:
  BraceIndenter(const FormatOptions& options, const Style& style, TextView indentUnit,
                BlockTracker& blocks)
      : normaliser_(options, style),
        unit_(indentUnit),
        moveCommentLines_(style.commentIndent),
        keepBraces_(style.braces == Style::Braces::Keep),
        continuation_(style.continuationIndent),
        blocks_(blocks) {
    if (style.alignment == Style::Alignment::Keep && options.FormatSpaces)
      aligned_ = std::make_unique<AlignedLines>(options, style);
  }

  // The view returned stays valid until the next call.
  TextView Process(TextView line);
  // The pieces before and after the next one, for alignment; they must stay
  // valid until it is processed.
  void SetNeighbours(TextView above, TextView below) {
    above_ = above;
    below_ = below;
  }
  // A line that comes out as it is, braces and all: the level moves by the
  // braces it holds in code, as it would were it split and indented.
  void Follow(TextView line);
  LexState open() const { return open_; }
  std::int32_t level() const { return level_; }
  // The level the last line was indented at, or kUnleveled.
  std::int32_t lineLevel() const { return lineLevel_; }
  // Whether the last code line left a statement to go on, or one to come
  // that a header without a brace governs.
  bool continues() const {
    return continues_ || brackets_ > 0 || !bracketsOutside_.empty() || bodies_ > 0;
  }
  void Continue(LexState open, std::int32_t level, bool continues) {
    open_ = open;
    level_ = level;
    continues_ = continues;
  }

 private:
  // Braces left where they stand: the level moves by each in turn. Returns
  // the level of the line.
  std::int32_t FollowBraces(TextView t);
  // Notes whether the code of a line, read from start, ends a statement,
  // and whether that statement is a header ("if (a)", "else") whose body
  // follows without a brace.
  void FollowStatement(TextView line, LexState start);
  TextView Normalised(TextView t, std::int32_t levelAbove);

  LineNormaliser normaliser_;
  std::unique_ptr<AlignedLines> aligned_;  // where the style keeps alignment
  TextView above_;
  TextView below_;
  Text unit_;
  // The lines inside a block comment move with its first line.
  bool moveCommentLines_;
  CommentLineShift shift_;
  bool keepBraces_;
  bool continuation_;
  bool continues_ = false;
  bool stepped_ = false;  // the line being indented stands further in, going on from above
  // Brackets left open by the statement, at this brace's depth, and the
  // counts of the braces around it (a function literal inside a call).
  std::int32_t brackets_ = 0;
  std::vector<std::int32_t> bracketsOutside_;
  bool header_ = false;      // the statement going on began with if, else, while or for
  char16_t headerEnd_ = 0;   // and how such a header ends: ")" or the "e" of "else"
  std::int32_t bodies_ = 0;  // headers without a brace whose body is the next statement
  bool bodyStepped_ = false; // the line being indented is such a body
  BlockTracker& blocks_;
  LexState open_ = LexState::Code;
  std::int32_t level_ = 0;
  std::int32_t lineLevel_ = 0;
  std::int32_t codeLevel_ = 0;  // of the last code line, across comment and blank lines
  UnitBuffer<char16_t> indented_;
};

inline bool IsLoneBrace(TextView t) { return t.size() == 1 && (t[0] == u'{' || t[0] == u'}'); }

// Whether a trimmed text begins with a "//!" comment, a preprocessor line
// when it stands first on its line.
inline bool BeginsDirective(TextView t) {
  return t.size() >= 3 && t[0] == u'/' && t[1] == u'/' && t[2] == u'!';
}

// The brace a trimmed line stands for: a lone brace, or one that a "//!"
// comment follows (the splitter leaves those together); 0 for any other.
inline char16_t LoneBraceOf(TextView t) {
  if (t.empty() || (t[0] != u'{' && t[0] != u'}')) return 0;
  return t.size() == 1 || BeginsDirective(TrimLeftView(t.substr(1))) ? t[0] : 0;
}

template <class Emit>
void BraceSplitter::Process(TextView line, LineBreak brk, Emit&& emit) {
  if (keep_) {
    open_ = ScanLine(line, open_);
    emit(line, brk);
    return;
  }
  const LexState start = open_;
  braces_.clear();
  open_ = ScanLine(line, start, [&](SegmentKind kind, size_t begin, size_t end) {
    if (kind != SegmentKind::Code) return;
    for (size_t i = begin; i < end; ++i) {
      if (line[i] == u'{' || line[i] == u'}') braces_.push_back(i);
    }
  });
  auto out = [&](TextView piece, LineBreak b) { Out(piece, b, emit); };
  if (start != LexState::Code) {
    held_.Release(out);
    out(line, brk);
    return;
  }
  // Blanks at the end of a line that ends inside a string or foreign text
  // belong to it.
  const bool endsInString = open_ == LexState::String || open_ == LexState::Foreign;
  const TextView whole = endsInString ? TrimLeftView(line) : TrimView(line);
  if (whole.empty() || (signatures_ != nullptr && signatures_->IsSignature(whole))) {
    held_.Hold(line, brk);
    return;
  }
  // A brace that stands alone, or is cut off the start of the line and will
  // stand alone when the output is formatted again, has no blank lines above.
  const auto wholeStart = static_cast<size_t>(whole.data() - line.data());
  if (!braces_.empty() && braces_.front() == wholeStart) {
    held_.Drop();
  } else {
    held_.Release(out);
  }
  if (IsLoneBrace(whole)) {
    out(line, brk);
    return;
  }
  // Cut at every brace in code, of either kind, in turn. The piece after a
  // cut is looked at again as a line of its own; it is never blank.
  TextView piece = line;
  size_t next = 0;
  for (;;) {
    const TextView t = endsInString ? TrimLeftView(piece) : TrimView(piece);
    const auto tStart = static_cast<size_t>(t.data() - line.data());
    while (next < braces_.size() && braces_[next] < tStart) ++next;
    if (t.empty() || IsLoneBrace(t) || next == braces_.size() ||
        braces_[next] >= tStart + t.size()) {
      out(piece, brk);
      return;
    }
    const size_t cut = braces_[next] - tStart;
    // Cut off, a "//!" comment would become a preprocessor line ("} //!
    // import ..."): it stays with its brace. In the house style every
    // comment does ("if (a) { // why").
    const TextView rest = TrimLeftView(t.substr(1));
    if (cut == 0 && (BeginsDirective(rest) ||
                     (attach_ && rest.size() >= 2 && rest[0] == u'/' && rest[1] == u'/'))) {
      out(piece, brk);
      return;
    }
    const size_t headSize = cut == 0 ? 1 : cut;
    // The line's first piece keeps the blanks the line began with: what
    // stands before it (a comment line above a closer) is judged by them.
    const size_t from = piece.data() == line.data() ? 0 : tStart;
    out(line.substr(from, tStart + headSize - from), brk);
    piece = t.substr(headSize);
  }
}

template <class Emit>
void BraceJoiner::Add(TextView piece, LineBreak brk, Emit&& emit) {
  const LexState start = open_;
  const Reading reading = Read(piece, start);
  open_ = reading.open;
  const TextView t = TrimView(piece);
  if (dropBlank_ && start == LexState::Code && t.empty()) return;
  const bool code = start == LexState::Code && reading.last != 0;
  // A brace alone in the code of its piece, a comment after it or not.
  const bool opener = code && reading.first == u'{' && reading.last == u'{' && reading.single;
  const bool closer = code && reading.first == u'}' && reading.last == u'}' && reading.single;
  if (holding_ && opener && heldJoinable_) {
    while (!held_.empty() && IsBlankUnit(held_.back())) held_.pop_back();
    held_.push_back(u' ');
    held_.append(t);
    doBlocks_.push_back(heldEndsWithDo_);
    emit(TextView(held_), heldBreak_);
    holding_ = false;
    return;
  }
  if (holding_ && code && heldCloses_ && !reading.commentFirst) {
    auto startsWord = [&](std::u16string_view word) {
      return t.starts_with(word) && (t.size() == word.size() || !IsWordChar(t[word.size()]));
    };
    const bool punctuation = t[0] == u')' || t[0] == u';' || t[0] == u',';
    if (punctuation || startsWord(u"else") || (heldClosedDo_ && startsWord(u"while"))) {
      while (!held_.empty() && IsBlankUnit(held_.back())) held_.pop_back();
      if (!punctuation) held_.push_back(u' ');
      held_.append(t);
      heldCloses_ = false;
      heldJoinable_ = reading.open == LexState::Code && !reading.comment;
      heldEndsWithDo_ = false;
      return;
    }
  }
  Flush(emit);
  if (opener) doBlocks_.push_back(false);
  if (!code || opener) {
    emit(piece, brk);
    return;
  }
  held_.assign(piece);
  heldBreak_ = brk;
  heldLine_ = line_;
  holding_ = true;
  // Code to its end: a brace may join it; a closing brace with nothing
  // after it: what goes on from it may.
  heldJoinable_ = reading.open == LexState::Code && !reading.comment && !closer;
  heldCloses_ = closer && !reading.comment;
  heldClosedDo_ = closer && !doBlocks_.empty() && doBlocks_.back();
  if (closer && !doBlocks_.empty()) doBlocks_.pop_back();
  heldEndsWithDo_ = reading.lastWord == u"do";
}

}  // namespace kovrel
