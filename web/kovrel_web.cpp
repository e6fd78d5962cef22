// The engine's entry for the page and kovrel.mjs: bytes in, and a result
// that JavaScript reads from memory. It takes the settings as kovrel-format
// takes them from its command line for standard input, so that the same
// options give the same bytes.

#include <emscripten/emscripten.h>

#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "kovrel/formatter.h"
#include "kovrel/line_index.h"
#include "kovrel/script_traits.h"
#include "kovrel/utf8.h"

namespace {

using namespace kovrel;

// Why nothing came out; the page words each in the reader's language.
enum class Refusal : std::uint32_t {
  None,
  Invalid,     // not UTF-8 (line and column)
  TooLarge,    // more than 16 times its size
  Change,      // the check found a change (line): a bug
  CrComment,   // CR line ends would end a "//" comment (line)
  OutOfMemory,  // the page's memory ran out
  Nul          // a NUL character (line and column)
};

// What JavaScript reads after a call, as 32-bit words: its layout is
// kovrel.mjs's too.
struct Result {
  std::uint32_t output = 0;  // address of the output bytes
  std::uint32_t outputSize = 0;
  // "LINE\tMESSAGE\n" for each finding, in line order.
  std::uint32_t findings = 0;
  std::uint32_t findingsSize = 0;
  Refusal refusal = Refusal::None;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  // What the code said where no option did: 1 for Zinc; the indentation
  // taken (0: none taken, 1 to 16 spaces, 255 a tab).
  std::uint32_t zincByCode = 0;
  std::uint32_t indentByCode = 0;
};

Result result;
std::string output;
std::string findings;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

void Refuse(Refusal why, size_t line = 0, size_t column = 0) {
  result.refusal = why;
  result.line = static_cast<std::uint32_t>(line);
  result.column = static_cast<std::uint32_t>(column);
}

void Run(std::string_view bytes, int style, int spaces, int brackets, int comma, int indent,
         int eol, int language, int signature) {
  // A byte-order mark stays where it was, outside what is formatted.
  const bool marked = bytes.starts_with(kUtf8Bom);
  const std::string_view text = bytes.substr(marked ? kUtf8Bom.size() : 0);
  if (const auto problem = FindInvalidUtf8(text)) {
    const LineIndex lines(text);
    const size_t line = lines.LineAt(problem->offset);
    size_t column = 1;
    for (size_t at = lines.Start(line); at < problem->offset; ++at)
      column += (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
    Refuse(std::string_view(problem->what) == "NUL character" ? Refusal::Nul : Refusal::Invalid,
           line, column);
    return;
  }
  const bool kovrelStyle = style == 0;
  RunSettings settings;
  settings.style = kovrelStyle ? KovrelStyle() : ClassicStyle();
  settings.options.FormatSpaces = spaces != 0;
  settings.options.IncludeBrackets = brackets != 0;
  settings.options.IncludeComma = comma != 0;
  if (language < 0) {
    settings.language = LanguageOfCode(text);
    result.zincByCode = settings.language == Language::Zinc;
  } else {
    settings.language = language == 1 ? Language::Zinc : Language::Jass;
  }
  // Unnamed, the house style keeps the file's own indentation; the
  // window's rules indent by four spaces.
  if (indent < 0 && kovrelStyle) {
    settings.indentUnit = IndentUnitOfCode(text);
    result.indentByCode =
        settings.indentUnit == u"\t" ? 255 : static_cast<std::uint32_t>(settings.indentUnit.size());
  } else if (indent == 0) {
    settings.indentUnit = u"\t";
  } else if (indent >= 1 && indent <= 16) {
    settings.indentUnit = Text(static_cast<size_t>(indent), u' ');
  }
  settings.lineEnd = eol == 1   ? LineBreak::Lf
                     : eol == 2 ? LineBreak::CrLf
                     : eol == 3 ? LineBreak::Cr
                                : MostCommonBreak(text);
  settings.signature = signature < 0 ? !kovrelStyle : signature != 0;
  if (settings.lineEnd == LineBreak::Cr) {
    if (const size_t line = LineOfCrInComment(text)) {
      Refuse(Refusal::CrComment, line);
      return;
    }
  }
  FormatResult formatted = Format(text, settings);
  if (formatted.invalid) {
    // FindInvalidUtf8 has let nothing through that Format refuses.
    Refuse(Refusal::Invalid, 1, 1);
    return;
  }
  if (formatted.tooLarge) {
    Refuse(Refusal::TooLarge);
    return;
  }
  for (const Finding& finding : formatted.findings) {
    findings += std::to_string(finding.line);
    findings += '\t';
    findings += finding.message;
    findings += '\n';
  }
  if (formatted.change) {
    Refuse(Refusal::Change, formatted.change->line);
    return;
  }
  size_t size = marked ? kUtf8Bom.size() : 0;
  for (const std::string& piece : formatted.output) size += piece.size();
  output.reserve(size);
  if (marked) output = kUtf8Bom;
  for (const std::string& piece : formatted.output) output += piece;
}

}  // namespace

extern "C" {

// Formats size bytes at bytes. style: 0 kovrel, 1 classic; spaces,
// brackets, comma: the window's three switches; indent: -1 as the style
// has it, 0 a tab, 1 to 16 spaces; eol: 0 the one the text uses most, 1 LF,
// 2 CR LF, 3 CR; language: -1 by the code, 0 JASS, 1 Zinc; signature: -1
// as the style has it, 0 none, 1 added. The result stays until the next
// call.
EMSCRIPTEN_KEEPALIVE const Result* kovrel_format(const char* bytes, std::uint32_t size, int style,
                                                 int spaces, int brackets, int comma, int indent,
                                                 int eol, int language, int signature) {
  result = Result();
  std::string().swap(output);
  std::string().swap(findings);
  try {
    Run(std::string_view(bytes, size), style, spaces, brackets, comma, indent, eol, language,
        signature);
  } catch (const std::bad_alloc&) {
    std::string().swap(output);
    std::string().swap(findings);
    Refuse(Refusal::OutOfMemory);
  }
  if (result.refusal != Refusal::None) std::string().swap(output);
  result.output = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(output.data()));
  result.outputSize = static_cast<std::uint32_t>(output.size());
  result.findings = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(findings.data()));
  result.findingsSize = static_cast<std::uint32_t>(findings.size());
  return &result;
}

}  // extern "C"
