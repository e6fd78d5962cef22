#include "kovrel/script_traits.h"

#include <array>
#include <string_view>

#include "block_words.h"
#include "code_line.h"
#include "code_tokens.h"
#include "script_lines.h"

namespace kovrel {

using namespace std::string_view_literals;

namespace {

// Follows a script's lines and hands on those that begin in code to
// onCode(line, code, comment): code is the line without its blanks at
// either end and a trailing comment, empty for a comment or blank line.
// Text that is not JASS is passed over. Once onCode returns false, the
// rest of the lines are not read.
template <class OnCode>
void ForEachCodeLine(std::string_view bytes, OnCode&& onCode) {
  LexState open = LexState::Code;
  Directive foreign = Directive::None;
  ScriptLines(NeedsLexedLines(bytes)).Split(bytes, [&](TextView line, LineBreak) {
    const LexState start = open;
    if (foreign != Directive::None) {
      if (DirectiveOf(line) == EndOfRegion(foreign)) foreign = Directive::None;
      return true;
    }
    if (start == LexState::Code) {
      const Directive directive = DirectiveOf(line);
      if (directive == Directive::NoVJass || directive == Directive::ExternalBlock) {
        foreign = directive;
        return true;
      }
    }
    size_t codeEnd = 0;
    open = ScanLine(line, start, [&](SegmentKind kind, size_t, size_t end) {
      if (kind == SegmentKind::Code) codeEnd = end;
    });
    if (start != LexState::Code) return true;
    LexState scan = start;
    const bool comment = CodeLineOf(line, scan).empty();
    return static_cast<bool>(
        onCode(line, comment ? TextView() : TrimView(line.substr(0, codeEnd)), comment));
  });
}

bool IsZincBlockWord(TextView word) {
  for (const std::u16string_view block :
       {u"library"sv, u"library_once"sv, u"struct"sv, u"module"sv, u"interface"sv, u"function"sv,
        u"method"sv}) {
    if (word == block) return true;
  }
  return false;
}

TextView FirstWordAfterModifiers(TextView code) {
  size_t i = 0;
  for (;;) {
    while (i < code.size() && IsBlankUnit(code[i])) ++i;
    const size_t start = i;
    while (i < code.size() && (IsNameUnit(code[i]))) ++i;
    const TextView word = code.substr(start, i - start);
    if (word != u"private"sv && word != u"public"sv && word != u"static"sv &&
        word != u"constant"sv && word != u"optional"sv)
      return word;
  }
}

}  // namespace

Language LanguageOfCode(std::string_view bytes) {
  // Most scripts are JASS with no brace anywhere.
  if (bytes.find('{') == std::string_view::npos) return Language::Jass;
  bool zinc = false;
  bool jass = false;
  bool headerAbove = false;  // the code line above opens a Zinc block with a brace below it
  ForEachCodeLine(bytes, [&](TextView line, TextView code, bool comment) {
    if (comment) {
      jass = jass || IsZincMarker(line);
      return !jass;
    }
    if (code.empty()) return true;
    const BlockWords words = ReadBlockWords(code, false);
    if (words.opens == u"globals"sv ||
        (words.closes.size() > 3 && words.closes.substr(0, 3) == u"end"sv)) {
      jass = true;
      return false;
    }
    const TextView first = FirstWordAfterModifiers(code);
    const bool header = IsZincBlockWord(first);
    if ((header && code.back() == u'{') || (headerAbove && code == u"{"sv)) zinc = true;
    headerAbove = header && code.back() != u'{' && code.back() != u';';
    return true;
  });
  return zinc && !jass ? Language::Zinc : Language::Jass;
}

Text IndentUnitOfCode(std::string_view bytes) {
  size_t tabs = 0;
  size_t spaces = 0;
  std::array<size_t, 5> steps{};  // how often a line goes 2, 3 or 4 spaces further in
  size_t widthAbove = 0;
  // The first few thousand indented lines tell as well as all of them.
  constexpr size_t kEnough = 4096;
  ForEachCodeLine(bytes, [&](TextView line, TextView code, bool comment) {
    if (comment || code.empty()) return true;
    if (line[0] == u'\t') return ++tabs + spaces < kEnough;
    size_t width = 0;
    while (width < line.size() && line[width] == u' ') ++width;
    if (width < line.size() && line[width] == u'\t') return true;  // mixed: no clear unit
    if (width > 0) ++spaces;
    if (width > widthAbove && width - widthAbove <= 4) ++steps[width - widthAbove];
    widthAbove = width;
    return tabs + spaces < kEnough;
  });
  if (tabs > spaces) return u"\t";
  size_t best = 4;
  for (const size_t step : {2, 3}) {
    if (steps[step] > steps[best]) best = step;
  }
  return Text(best, u' ');
}

}  // namespace kovrel
