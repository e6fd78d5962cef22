#include "keyword_indenter.h"

#include <string_view>

#include "block_words.h"
#include "code_line.h"
#include "indentation.h"

namespace kovrel {

using namespace std::string_view_literals;

TextView KeywordIndenter::Process(TextView line) {
  const TextView t = CodeLineOf(line, open_);
  lineLevel_ = kUnleveled;
  if (t.empty()) return line;

  const TextView normalised = normaliser_.ProcessLineGeneral(t);
  const BlockWords words = ReadBlockWords(t, inInterface_);
  size_t level = stack_.depth();
  if (!words.closes.empty()) {
    level = stack_.Close(words.closes);
    blocks_.Close(words.closes);
    if (words.closes == u"endinterface"sv) inInterface_ = false;
  }
  lineLevel_ = static_cast<std::int32_t>(level);
  const TextView result = Indented(unit_, lineLevel_, normalised, line, indented_);
  if (!words.opens.empty()) {
    stack_.Open(words.opens);
    blocks_.Open(words.opens);
    if (words.opens == u"interface"sv) inInterface_ = true;
  }
  return result;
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
