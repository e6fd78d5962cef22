#include "keyword_indenter.h"

#include <string_view>

#include "block_words.h"
#include "code_line.h"
#include "indentation.h"

namespace kovrel {

using namespace std::string_view_literals;

TextView KeywordIndenter::Process(TextView line) {
  const LexState start = open_;
  const TextView t = CodeLineOf(line, open_);
  const std::int32_t levelAbove = codeLevel_;
  lineLevel_ = kUnleveled;
  lineMoves_ = false;
  if (t.empty()) {
    if (!StandsBetweenRows(line, start)) codeLevel_ = kUnleveled;
    if (!moveCommentLines_ || start != LexState::BlockComment) return line;
    const TextView moved = shift_.Apply(line, unit_);
    // (A line of blanks only stays as it is.)
    if (shift_.byLevel() && line.find_first_not_of(u" \t") != TextView::npos) {
      lineMoves_ = true;
      if (!shift_.MovesByUnits(line, unit_)) movesByLevel_ = false;
    }
    return moved;
  }

  const BlockWords words = ReadBlockWords(t, inInterface_);
  size_t level = stack_.depth();
  if (!words.closes.empty()) {
    const BlockWord closer = CloserWord(words.closes);
    level = stack_.CloseWord(closer);
    if (!stack_.ClosedOwn()) movesByLevel_ = false;
    blocks_.Close(closer);
    if (words.closes == u"endinterface"sv) inInterface_ = false;
  }
  lineLevel_ = LevelOf(level);
  lineMoves_ = true;
  codeLevel_ = lineLevel_;
  const TextView normalised =
      aligned_ ? Normalised(t, words, levelAbove) : normaliser_.ProcessLineGeneral(t);
  const TextView result = Indented(unit_, lineLevel_, normalised, line, indented_);
  if (moveCommentLines_ && open_ == LexState::BlockComment)
    shift_.Opened(line, normalised, unit_, lineLevel_);
  if (!words.opens.empty()) {
    const BlockWord opener = OpenerWord(words.opens);
    stack_.OpenWord(opener);
    blocks_.Open(opener);
    if (words.opens == u"interface"sv) inInterface_ = true;
  }
  return result;
}

TextView KeywordIndenter::Normalised(TextView t, const BlockWords& words, std::int32_t levelAbove) {
  // Alignment needs a run of blanks in the line, and code lines next to it
  // at its level: a line that opens or closes a block has none.
  // (A line takes part only where it would take part as a neighbour.)
  if (!words.opens.empty() || !words.closes.empty() || !AlignedLines::MayAlign(t) ||
      AlignedLines::CodeNeighbour(t).empty())
    return normaliser_.ProcessLineGeneral(t);
  // A neighbour is aligned itself where it holds a run of blanks and opens
  // and closes nothing, as this line does.
  auto opensOrCloses = [&](TextView line) {
    const BlockWords its = ReadBlockWords(line, inInterface_);
    return !its.opens.empty() || !its.closes.empty();
  };
  NeighbourLine above{AlignedLines::CodeNeighbour(above_)};
  if (levelAbove != lineLevel_) above.written = {};
  above.aligns = AlignedLines::HoldsRun(above.written) && !opensOrCloses(above.written);
  NeighbourLine below{AlignedLines::CodeNeighbour(below_)};
  if (open_ != LexState::Code || opensOrCloses(below.written)) below.written = {};
  below.aligns = AlignedLines::HoldsRun(below.written);
  return aligned_->Normalise(normaliser_, t, above, below);
}

void KeywordIndenter::MacroBodyBegins() {
  // A second "textmacro" before the end of the first keeps the first's start.
  if (inMacroBody_) return;
  inMacroBody_ = true;
  beforeMacro_ = stack_;
  interfaceBeforeMacro_ = inInterface_;
}

void KeywordIndenter::MacroBodyEnds() {
  if (!inMacroBody_) return;
  inMacroBody_ = false;
  stack_ = beforeMacro_;
  inInterface_ = interfaceBeforeMacro_;
}

}  // namespace kovrel
