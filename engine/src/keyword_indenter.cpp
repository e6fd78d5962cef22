#include "passes.h"

namespace kovrel {

namespace {

constexpr const char16_t* kBlockClosers[] = {
    u"endinterface", u"endfunction", u"endlibrary", u"endglobals", u"endstruct", u"endmethod",
    u"endmodule",    u"endscope",    u"endloop",    u"elseif",     u"endif",     u"else"};
constexpr const char16_t* kBlockOpeners[] = {u"interface", u"function", u"globals", u"library",
                                             u"struct",    u"method",   u"elseif",  u"module",
                                             u"scope",     u"else",     u"loop",    u"if"};
// Removed wherever they stand, inside longer words too.
constexpr const char16_t* kModifierWords[] = {u"private", u"static", u"constant", u"public"};

// The word that decides a line's effect on the level: the lower-cased line
// without its modifier words, up to its first space.
Text FirstWord(TextView line, Text& stripped) {
  Text lowered = AsciiLower(line);
  for (const char16_t* modifier : kModifierWords) {
    Text upper(modifier);
    for (char16_t& unit : upper) unit = UpperUnit(unit);
    if (FindIgnoreCase(lowered, upper) != TextView::npos) {
      lowered = ReplaceText(lowered, modifier, u" ", true, true);
    }
  }
  stripped = TrimText(lowered);
  const size_t space = stripped.find(u' ');
  Text first = space == Text::npos ? Text() : TrimText(TextView(stripped).substr(0, space));
  return first.empty() ? stripped : first;
}

}  // namespace

void FillKeywordTables(FormatterState& state) {
  state.BlockClosers.Clear();
  state.BlockOpeners.Clear();
  for (const char16_t* word : kBlockClosers) state.BlockClosers.Add(word);
  for (const char16_t* word : kBlockOpeners) state.BlockOpeners.Add(word);
}

void AlignJass(FormatterState& state) {
  std::vector<Text>& lines = state.Lines.Items();
  const std::vector<LexState> starts = LineStartStates(lines);
  Text stripped;
  while (state.CurrentLine < state.Lines.Count()) {
    const auto i = static_cast<size_t>(state.CurrentLine);
    Text& line = lines[i];
    // A line that begins inside a string belongs to the string: untouched.
    if (starts[i] != LexState::String) {
      // Blanks at the end of a line that ends inside a string belong to it.
      const TextView t = starts[i + 1] == LexState::String ? TrimLeftView(line) : TrimView(line);
      if (!t.empty() && !t.starts_with(u"//")) {
        Text normalised = NormaliseLine(state, t, starts[i]);
        const Text first = FirstWord(normalised, stripped);
        if (state.BlockClosers.IndexOf(first) >= 0) --state.IndentLevel;
        Text indented = IndentedLine(state, normalised);
        line = std::move(indented);
        if (stripped.find(u"function interface") == Text::npos &&
            stripped.find(u"method interface") == Text::npos && !state.InInterface &&
            state.BlockOpeners.IndexOf(first) >= 0) {
          ++state.IndentLevel;
        }
        if (first == u"interface") state.InInterface = true;
        if (first == u"endinterface") state.InInterface = false;
      }
    }
    LineDone(state);
  }
}

}  // namespace kovrel
