#include "passes.h"

namespace kovrel {

using namespace std::string_view_literals;

TextView BraceIndenter::Process(TextView line) {
  const TextView t = CodeLineOf(line, open_);
  if (t.empty()) return line;

  const TextView body = IsLoneBrace(t) ? t : Normalise(state_, t, body_);
  if (body == u"}"sv) --state_.IndentLevel;
  const TextView result = Indented(state_, body, line, indented_);
  if (TrimView(body) == u"{"sv) ++state_.IndentLevel;
  return result;
}

void AlignZinc(FormatterState& state) {
  // The split text is complete before the indenting pass, whose progress
  // counts its lines.
  std::vector<Text>& lines = state.Lines.Items();
  std::vector<Text> pieces;
  pieces.reserve(lines.size());
  BraceSplitter splitter;
  auto keep = [&](TextView piece) { pieces.emplace_back(piece); };
  for (Text& line : lines) {
    splitter.Process(line, keep);
    Text().swap(line);
  }
  splitter.Flush(keep);
  lines.swap(pieces);

  BraceIndenter indenter(state);
  IndentEveryLine(state, indenter);
}

}  // namespace kovrel
