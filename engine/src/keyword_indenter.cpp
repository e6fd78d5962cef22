#include "keyword_indenter.h"

#include <string_view>

#include "block_words.h"
#include "code_line.h"
#include "indentation.h"

namespace kovrel {

using namespace std::string_view_literals;

namespace {

// The line trimmed, when it is one of code that alignment may look at.
TextView CodeNeighbour(TextView line) {
  const TextView t = TrimView(line);
  if (t.empty() || t[0] == u'*' || t[0] == u'<') return {};
  if (t.size() >= 2 && t[0] == u'/' && (t[1] == u'/' || t[1] == u'*')) return {};
  return t;
}

}  // namespace

TextView KeywordIndenter::Process(TextView line) {
  const LexState start = open_;
  const TextView t = CodeLineOf(line, open_);
  const std::int32_t levelAbove = lineLevel_;
  lineLevel_ = kUnleveled;
  if (t.empty())
    return moveCommentLines_ && start == LexState::BlockComment ? shift_.Apply(line, unit_) : line;

  const BlockWords words = ReadBlockWords(t, inInterface_);
  size_t level = stack_.depth();
  if (!words.closes.empty()) {
    level = stack_.Close(words.closes);
    blocks_.Close(words.closes);
    if (words.closes == u"endinterface"sv) inInterface_ = false;
  }
  lineLevel_ = static_cast<std::int32_t>(level);
  const TextView normalised =
      probe_ ? Normalised(t, words, levelAbove) : normaliser_.ProcessLineGeneral(t);
  const TextView result = Indented(unit_, lineLevel_, normalised, line, indented_);
  if (moveCommentLines_ && open_ == LexState::BlockComment)
    shift_.Opened(line, normalised, unit_, lineLevel_);
  if (!words.opens.empty()) {
    stack_.Open(words.opens);
    blocks_.Open(words.opens);
    if (words.opens == u"interface"sv) inInterface_ = true;
  }
  return result;
}

TextView KeywordIndenter::Normalised(TextView t, const BlockWords& words, std::int32_t levelAbove) {
  // Alignment needs a run of blanks in the line, and code lines next to it
  // at its level: a line that opens or closes a block has none.
  // (A line takes part only where it would take part as a neighbour.)
  if (t.find(u"  "sv) == TextView::npos || !words.opens.empty() || !words.closes.empty() ||
      CodeNeighbour(t).empty())
    return normaliser_.ProcessLineGeneral(t);
  Neighbours neighbours;
  // A neighbour is aligned itself where it holds a run of blanks and opens
  // and closes nothing, as this line does.
  auto spaced = [&](TextView written, Text& keep) {
    keep.assign(probe_->ProcessLineGeneral(written));
    const BlockWords its = ReadBlockWords(written, inInterface_);
    const bool aligns =
        written.find(u"  "sv) != TextView::npos && its.opens.empty() && its.closes.empty();
    return SpacedLine{written, keep, aligns};
  };
  neighbours.self = spaced(t, spacedSelf_);
  const TextView above = CodeNeighbour(above_);
  if (!above.empty() && levelAbove == lineLevel_) neighbours.above = spaced(above, spacedAbove_);
  const TextView below = CodeNeighbour(below_);
  const BlockWords belowWords = ReadBlockWords(below, inInterface_);
  if (!below.empty() && open_ == LexState::Code && belowWords.opens.empty() &&
      belowWords.closes.empty())
    neighbours.below = spaced(below, spacedBelow_);
  return normaliser_.ProcessLineGeneral(t, &neighbours);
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
