#include "brace_indenter.h"

#include "code_line.h"
#include "indentation.h"

namespace kovrel {

using namespace std::string_view_literals;

TextView BraceIndenter::Process(TextView line) {
  const TextView t = CodeLineOf(line, open_);
  lineLevel_ = kUnleveled;
  if (t.empty()) return line;

  const char16_t brace = LoneBraceOf(t);
  const TextView body = IsLoneBrace(t) ? t : normaliser_.ProcessLineGeneral(t);
  // A brace that closes nothing changes nothing but a finding.
  if (brace == u'}') {
    if (level_ > 0) --level_;
    blocks_.Close(u"}");
  }
  lineLevel_ = level_;
  const TextView result = Indented(unit_, level_, body, line, indented_);
  if (brace == u'{') {
    ++level_;
    blocks_.Open(u"{");
  }
  return result;
}

void BraceIndenter::Follow(TextView line) {
  open_ = ScanLine(line, open_, [&](SegmentKind kind, size_t begin, size_t end) {
    if (kind != SegmentKind::Code) return;
    for (size_t i = begin; i < end; ++i) {
      if (line[i] == u'{') {
        ++level_;
        blocks_.Open(u"{");
      }
      if (line[i] == u'}') {
        if (level_ > 0) --level_;
        blocks_.Close(u"}");
      }
    }
  });
}

}  // namespace kovrel
