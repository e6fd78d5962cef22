#include "passes.h"

namespace kovrel {

namespace {

bool IsLoneBrace(TextView t) { return t == u"{" || t == u"}"; }

// Moves every brace that stands in code onto a line of its own and drops the
// blank lines directly above a brace that stood alone on its line. Braces in
// literals and comments stay where they are.
std::vector<Text> SplitBraces(std::vector<Text>& lines) {
  std::vector<Text> out;
  out.reserve(lines.size());
  std::vector<size_t> braces;
  LexState open = LexState::Code;
  for (Text& line : lines) {
    const LexState start = open;
    braces.clear();
    open = ScanLine(line, start, [&](SegmentKind kind, size_t begin, size_t end) {
      if (kind != SegmentKind::Code) return;
      for (size_t i = begin; i < end; ++i) {
        if (line[i] == u'{' || line[i] == u'}') braces.push_back(i);
      }
    });
    if (start == LexState::String) {
      out.push_back(std::move(line));
      continue;
    }
    const bool endsInString = open == LexState::String;
    const TextView whole = line;
    TextView piece = whole;
    bool pieceIsWholeLine = true;
    size_t nextBrace = 0;
    for (;;) {
      const TextView t = endsInString ? TrimLeftView(piece) : TrimView(piece);
      if (t.empty() || IsLoneBrace(t)) {
        if (!t.empty()) {
          while (!out.empty() && IsBlank(out.back())) out.pop_back();
        }
        out.emplace_back(pieceIsWholeLine ? std::move(line) : Text(piece));
        break;
      }
      const auto tStart = static_cast<size_t>(t.data() - whole.data());
      while (nextBrace < braces.size() && braces[nextBrace] < tStart) ++nextBrace;
      if (nextBrace == braces.size() || braces[nextBrace] >= tStart + t.size()) {
        out.emplace_back(pieceIsWholeLine ? std::move(line) : Text(piece));
        break;
      }
      const size_t cut = braces[nextBrace] - tStart;
      const size_t headSize = cut == 0 ? 1 : cut;
      out.emplace_back(t.substr(0, headSize));
      piece = t.substr(headSize);
      pieceIsWholeLine = false;
    }
  }
  return out;
}

}  // namespace

void AlignZinc(FormatterState& state) {
  std::vector<Text>& lines = state.Lines.Items();
  lines = SplitBraces(lines);
  const std::vector<LexState> starts = LineStartStates(lines);
  Text body;
  while (state.CurrentLine < state.Lines.Count()) {
    const auto i = static_cast<size_t>(state.CurrentLine);
    Text& line = lines[i];
    if (starts[i] != LexState::String) {
      const TextView t = starts[i + 1] == LexState::String ? TrimLeftView(line) : TrimView(line);
      if (!t.empty() && !t.starts_with(u"//")) {
        if (IsLoneBrace(t)) {
          body.assign(t);
        } else {
          NormaliseInto(state, t, starts[i], body);
        }
        if (body == u"}") --state.IndentLevel;
        SetIndented(state, body, line);
        if (TrimView(body) == u"{") ++state.IndentLevel;
      }
    }
    LineDone(state);
  }
}

}  // namespace kovrel
