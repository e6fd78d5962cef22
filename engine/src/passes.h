#pragma once

// The engine's passes and their helpers; private to the engine and its tests.
//
// Each pass takes the lines one at a time, so that the same code serves the
// run over a whole LineList (the window) and a stream of lines (the command
// line, which never holds a whole script as Text). A view a pass returns or
// hands on stays valid until its next call.

#include <cstdint>
#include <vector>

#include "kovrel/formatter.h"
#include "lexer.h"

namespace kovrel {

// The part of a line an indenter works on; empty for a line it leaves
// exactly as it is: blank, a comment line, or one that begins inside a
// string or a block comment. Blanks at the end of a line that ends inside a
// string belong to the string and stay. Advances open past the line.
inline TextView CodeLineOf(TextView line, LexState& open) {
  const LexState start = open;
  open = ScanLine(line, start);
  if (start != LexState::Code) return TextView();
  const TextView t = open == LexState::String ? TrimLeftView(line) : TrimView(line);
  if (t.size() >= 2 && t[0] == u'/' && t[1] == u'/') return TextView();
  return t;
}

// What the entries of a keyword table have: their sizes and upper-cased
// first units, so that most words are known to be none of them without a
// search.
class KeywordFilter {
 public:
  explicit KeywordFilter(const LineList& table);
  bool MayHold(TextView word) const;

 private:
  std::uint64_t sizes_ = 0;
  bool firsts_[128] = {};
  bool any_ = false;  // an entry the filter cannot describe: let every word through
};

// Keyword indenter for JASS and vJass: one line in, one line out.
class KeywordIndenter {
 public:
  explicit KeywordIndenter(FormatterState& state)
      : state_(state), closers_(state.BlockClosers), openers_(state.BlockOpeners) {}
  TextView Process(TextView line);
  // What is open where the next line begins.
  LexState open() const { return open_; }
  void set_open(LexState open) { open_ = open; }

 private:
  FormatterState& state_;
  KeywordFilter closers_;
  KeywordFilter openers_;
  LexState open_ = LexState::Code;
  Text normalised_;
  Text indented_;
};
void FillKeywordTables(FormatterState& state);
void AlignJass(FormatterState& state);

// First pass of the brace indenter: moves every brace that stands in code
// onto a line of its own and drops the blank lines directly above a brace
// that stood alone on its line. Blank lines are held back until the next
// line shows whether they go.
class BraceSplitter {
 public:
  template <class Emit>
  void Process(TextView line, Emit&& emit);
  template <class Emit>
  void Flush(Emit&& emit);
  LexState open() const { return open_; }
  void set_open(LexState open) { open_ = open; }

 private:
  LexState open_ = LexState::Code;
  std::vector<size_t> braces_;
  Text heldBlanks_;               // the held blank lines, one after the other
  std::vector<size_t> heldEnds_;  // where each of them ends in heldBlanks_
};

// Second pass of the brace indenter: one line in, one line out.
class BraceIndenter {
 public:
  explicit BraceIndenter(FormatterState& state) : state_(state) {}
  TextView Process(TextView line);
  LexState open() const { return open_; }
  void set_open(LexState open) { open_ = open; }

 private:
  FormatterState& state_;
  LexState open_ = LexState::Code;
  Text body_;
  Text indented_;
};
void AlignZinc(FormatterState& state);

// The end of a run: removes old signature lines, trims the text and appends
// the signature block. Holds back the last line and any blank lines after it
// until it is known whether more text follows.
class Finisher {
 public:
  explicit Finisher(TextView apostrophe);
  template <class Emit>
  void Process(TextView line, Emit&& emit);
  template <class Emit>
  void End(Emit&& emit);
  // Hands out what is held, as a following line that is not blank would.
  template <class Emit>
  void Flush(Emit&& emit);
  // Whether text came out before; a run that continues a script has.
  bool started() const { return started_; }
  void set_started() { started_ = true; }

 private:
  TextView WithoutSignatures(TextView line);

  Text signature_;
  Text download_;
  Text upperSignature_;
  Text upperDownload_;
  Text scratch_;
  bool started_ = false;
  bool holding_ = false;
  Text held_;
  Text heldBlanks_;
  std::vector<size_t> heldEnds_;
};

// Operator shielding.
Text MakeRandomWord(int n);
void FillOperatorTables(FormatterState& state);
Text CryptString(const FormatterState& state, TextView toCrypt, TextView aText);
Text DecryptString(const FormatterState& state, TextView toCrypt, TextView aText);
Text CryptLine(const FormatterState& state, TextView aline);
Text DecryptLine(const FormatterState& state, TextView aline);

// Line normaliser: the normalisation of one trimmed code line that begins
// outside every literal and comment. The result is aline itself when
// FormatSpaces is off, else it stands in buffer, which is reused from line to
// line.
TextView Normalise(const FormatterState& state, TextView aline, Text& buffer);
Text CollapseSpaceRuns(TextView text);

// Writes body behind IndentLevel copies of IndentUnit (none at level 0 or
// below) into out and returns it; returns line itself when it already reads
// so, so that formatting a formatted script copies nothing.
TextView Indented(const FormatterState& state, TextView body, TextView line, Text& out);

// Advances CurrentLine and reports the share of Lines done.
void LineDone(FormatterState& state);

// The indenting pass over Lines, from CurrentLine to the end, each line
// replaced by what indenter.Process makes of it, progress after every line.
template <class Indenter>
void IndentEveryLine(FormatterState& state, Indenter& indenter) {
  std::vector<Text>& lines = state.Lines.Items();
  while (state.CurrentLine < state.Lines.Count()) {
    Text& line = lines[static_cast<size_t>(state.CurrentLine)];
    const TextView result = indenter.Process(line);
    if (result.data() != line.data() || result.size() != line.size()) line.assign(result);
    LineDone(state);
  }
}

// Held blank lines, kept in one buffer.
inline void HoldLine(TextView line, Text& held, std::vector<size_t>& ends) {
  held.append(line);
  ends.push_back(held.size());
}

template <class Emit>
void ReleaseLines(Text& held, std::vector<size_t>& ends, Emit&& emit) {
  size_t begin = 0;
  for (size_t end : ends) {
    emit(TextView(held).substr(begin, end - begin));
    begin = end;
  }
  held.clear();
  ends.clear();
}

inline bool IsLoneBrace(TextView t) { return t.size() == 1 && (t[0] == u'{' || t[0] == u'}'); }

template <class Emit>
void BraceSplitter::Process(TextView line, Emit&& emit) {
  const LexState start = open_;
  braces_.clear();
  open_ = ScanLine(line, start, [&](SegmentKind kind, size_t begin, size_t end) {
    if (kind != SegmentKind::Code) return;
    for (size_t i = begin; i < end; ++i) {
      if (line[i] == u'{' || line[i] == u'}') braces_.push_back(i);
    }
  });
  // A line that begins inside a string or a block comment belongs to it.
  if (start != LexState::Code) {
    ReleaseLines(heldBlanks_, heldEnds_, emit);
    emit(line);
    return;
  }
  // Blanks at the end of a line that ends inside a string belong to it.
  const bool endsInString = open_ == LexState::String;
  const TextView whole = endsInString ? TrimLeftView(line) : TrimView(line);
  if (whole.empty()) {
    HoldLine(line, heldBlanks_, heldEnds_);
    return;
  }
  if (IsLoneBrace(whole)) {
    heldBlanks_.clear();
    heldEnds_.clear();
    emit(line);
    return;
  }
  // A brace cut off the start of the line stands alone, as it will when the
  // output is formatted again: the blank lines above it go now.
  const auto wholeStart = static_cast<size_t>(whole.data() - line.data());
  if (!braces_.empty() && braces_.front() == wholeStart) {
    heldBlanks_.clear();
    heldEnds_.clear();
  }
  ReleaseLines(heldBlanks_, heldEnds_, emit);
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
      emit(piece);
      return;
    }
    const size_t cut = braces_[next] - tStart;
    const size_t headSize = cut == 0 ? 1 : cut;
    emit(t.substr(0, headSize));
    piece = t.substr(headSize);
  }
}

template <class Emit>
void BraceSplitter::Flush(Emit&& emit) {
  ReleaseLines(heldBlanks_, heldEnds_, emit);
}

template <class Emit>
void Finisher::Process(TextView line, Emit&& emit) {
  line = WithoutSignatures(line);
  if (!started_) {
    if (IsBlank(line)) return;
    line = TrimLeftView(line);
    started_ = true;
  } else if (IsBlank(line)) {
    HoldLine(line, heldBlanks_, heldEnds_);
    return;
  }
  if (holding_) emit(TextView(held_));
  ReleaseLines(heldBlanks_, heldEnds_, emit);
  // Only the last line is trimmed at its end: one that ends in no blank
  // reads the same either way and goes out at once.
  holding_ = IsBlankUnit(line.back());
  if (holding_) {
    held_.assign(line);
  } else {
    emit(line);
  }
}

template <class Emit>
void Finisher::Flush(Emit&& emit) {
  if (holding_) emit(TextView(held_));
  ReleaseLines(heldBlanks_, heldEnds_, emit);
  holding_ = false;
}

template <class Emit>
void Finisher::End(Emit&& emit) {
  if (holding_) emit(TrimRightView(held_));
  heldBlanks_.clear();
  heldEnds_.clear();
  emit(TextView());
  emit(TextView());
  emit(TextView(signature_));
  emit(TextView(download_));
}

}  // namespace kovrel
