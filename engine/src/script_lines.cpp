/*
 * Turns a line break setting into its text, and scans raw bytes for mixed line ends.
 */
#include "script_lines.h"

namespace kovrel {

TextView BreakText(LineBreak brk) {
  switch (brk) {
    case LineBreak::Lf:
      return u"\n";
    case LineBreak::Cr:
      return u"\r";
    case LineBreak::None:
      return u"";
    default:
      return u"\r\n";
  }
}

bool NeedsLexedLines(std::string_view bytes) {
  if (bytes.find('\n') == std::string_view::npos) return false;
  for (size_t cr = bytes.find('\r'); cr != std::string_view::npos; cr = bytes.find('\r', cr + 1)) {
    // A CR as the last byte counts as lone; in "a\r\nb\rc" the CR at 4 decides.
    if (cr + 1 == bytes.size() || bytes[cr + 1] != '\n') return true;
  }
  return false;
}

}  // namespace kovrel
