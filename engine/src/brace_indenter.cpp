#include "brace_indenter.h"

#include "code_line.h"
#include "indentation.h"

namespace kovrel {

using namespace std::string_view_literals;

TextView BraceIndenter::Process(TextView line) {
  const TextView t = CodeLineOf(line, open_);
  if (t.empty()) return line;

  const TextView body = IsLoneBrace(t) ? t : normaliser_.ProcessLineGeneral(t);
  if (body == u"}"sv) --level_;
  const TextView result = Indented(level_, body, line, indented_);
  if (TrimView(body) == u"{"sv) ++level_;
  return result;
}

}  // namespace kovrel
