#pragma once

#include "held_lines.h"
#include "indentation.h"

namespace kovrel {

// The end of a run: empties old signature lines, trims the text and appends
// the signature block. Holds back the last line and any blank lines after it
// until it is known whether more text follows. Lines go on to
// emit(TextView line, LineBreak brk, std::int32_t level, bool moves), each
// with the level it was indented at, or kUnleveled, and whether its
// indentation grows with the level (see LineRecord).
class Finisher {
 public:
  // signature: whether the block is appended. passThrough: every line goes
  // on as it comes, nothing trimmed, removed or added (a run over some
  // lines of a script only).
  // maxBlankLines: blank lines kept in a row at most, of those that begin
  // outside strings and comments.
  Finisher(TextView apostrophe, bool signature, bool passThrough, size_t maxBlankLines);
  // inCode says that the line begins outside every string and comment;
  // level is the one the indenter gave the line.
  template <class Emit>
  void Process(TextView line, LineBreak brk, bool inCode, std::int32_t level, bool moves,
               Emit&& emit);
  // A line that comes out as it is (in a region the writer protects).
  template <class Emit>
  void Keep(TextView line, LineBreak brk, Emit&& emit);
  // After the last line; open says whether a string, a block comment or a
  // protected region runs on to the end of the text, which then gets no
  // signature block: the block would become part of it.
  template <class Emit>
  void End(bool open, Emit&& emit);
  // Hands out what is held, as a following line that is not blank would.
  template <class Emit>
  void Flush(Emit&& emit);
  // Whether text came out before; a run that continues a script has.
  bool started() const { return started_; }
  void Continue(bool started) { started_ = started; }
  // Whether the line, trimmed, is one of the signature lines, letter case
  // aside: an old one, which Process empties.
  bool IsSignature(TextView line) const;

 private:
  Text signature_;
  Text download_;
  bool appendSignature_;
  bool passThrough_;
  size_t maxBlankLines_;
  size_t codeBlanks_ = 0;  // of the blank lines held
  bool started_ = false;
  bool holding_ = false;
  Text held_;
  LineBreak heldBreak_ = LineBreak::Usual;
  std::int32_t heldLevel_ = kUnleveled;
  bool heldMoves_ = false;
  HeldLines heldBlanks_;
};

template <class Emit>
void Finisher::Keep(TextView line, LineBreak brk, Emit&& emit) {
  Flush(emit);
  started_ = true;
  emit(line, brk, kUnleveled, false);
}

template <class Emit>
void Finisher::Process(TextView line, LineBreak brk, bool inCode, std::int32_t level, bool moves,
                       Emit&& emit) {
  if (passThrough_) return emit(line, brk, level, moves);
  // An old signature line goes; the signature text anywhere else is the
  // writer's. A line indented by level is code, which begins with no "//".
  if (inCode && level == kUnleveled && IsSignature(line)) line = TextView();
  // A CR at the end of a line (comment text, where a "//" comment runs to
  // the LF) would join the LF after it into one line break.
  while (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
  if (!started_) {
    if (IsBlank(line)) return;
    line = TrimLeftView(line);
    moves = false;
    started_ = true;
  } else if (IsBlank(line)) {
    if (inCode && codeBlanks_ >= maxBlankLines_) return;
    if (inCode) ++codeBlanks_;
    heldBlanks_.Hold(line, brk);
    return;
  }
  Flush(emit);
  // Only the last line is trimmed at its end, its break too where that is
  // a string's: one that ends in no blank and a usual break reads the same
  // either way and goes out at once.
  holding_ = IsBlankUnit(line.back()) || brk != LineBreak::Usual;
  if (holding_) {
    held_.assign(line);
    heldBreak_ = brk;
    heldLevel_ = level;
    heldMoves_ = moves;
  } else {
    emit(line, brk, level, moves);
  }
}

template <class Emit>
void Finisher::Flush(Emit&& emit) {
  if (holding_) emit(TextView(held_), heldBreak_, heldLevel_, heldMoves_);
  heldBlanks_.Release([&](TextView blank, LineBreak brk) { emit(blank, brk, kUnleveled, false); });
  codeBlanks_ = 0;
  holding_ = false;
}

template <class Emit>
void Finisher::End(bool open, Emit&& emit) {
  if (passThrough_) return Flush(emit);
  // The trim of the whole text reaches into a string left open at its end:
  // the last line's break goes too. (A lone CR kept there would join the LF
  // after it into one break.)
  if (holding_) emit(TrimRightView(held_), LineBreak::Usual, heldLevel_, heldMoves_);
  heldBlanks_.Drop();
  if (open || !appendSignature_) return;
  emit(TextView(), LineBreak::Usual, kUnleveled, false);
  emit(TextView(), LineBreak::Usual, kUnleveled, false);
  emit(TextView(signature_), LineBreak::Usual, kUnleveled, false);
  emit(TextView(download_), LineBreak::Usual, kUnleveled, false);
}

}  // namespace kovrel
