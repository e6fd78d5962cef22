#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kovrel/line_list.h"
#include "kovrel/text.h"

namespace kovrel {

// The three switches of the window's check boxes, fixed for one run.
struct FormatOptions {
  bool FormatSpaces = true;
  bool IncludeBrackets = false;
  bool IncludeComma = true;
};

// Receives a whole number from 0 to 100 after every line an indenter passes.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void Report(int percent) = 0;
};

// Where the tool is offered and bugs are reported; fixed at build time.
extern const char16_t* const SiteAddress;

// The two lines of the signature block that ends every output.
Text SignatureLine(TextView apostrophe);
Text DownloadLine();

// Whether a line, trimmed, reads exactly "//! zinc": the lines from it to one
// that reads "//! endzinc" (or to the end) are Zinc, indented by braces.
bool IsZincMarker(TextView line);

// Where formatting would change what the writer wrote: a code token, a
// string or rawcode, or the text of a comment. Found by a check that reads
// input and output with a lexer of its own; a run that finds one hands out
// nothing.
struct CodeChange {
  enum Kind : std::uint8_t { Code, String, Comment };
  Kind kind;
  size_t line;  // 1-based, in the input
};
// "the code", "a string", "a comment".
const char* Describe(CodeChange::Kind kind);

// Input lines first to last, 1-based, both included.
struct LineRange {
  size_t first;
  size_t last;
};

// What a run does beyond the window's rules. A style is data: the passes
// read its fields and never ask which preset it came from.
struct Style {
  // A minus that follows an operator, "(", "[", ",", "return", "and", "or",
  // "not" or nothing is joined to what follows: "g(-1)", "return -a".
  bool unaryMinus = false;
  // No blank before a comma, at the end of a code line or inside the ends
  // of brackets (but where IncludeBrackets asks for one); one blank between
  // "if", "elseif", "while" or "for" and "(", none between a name and "(".
  bool tidySpacing = false;
  // Blank lines kept in a row at most, outside strings and comments.
  size_t maxBlankLines = SIZE_MAX;
  // No blank at the end of a line, but inside a string or foreign text: blank
  // lines become empty, comment lines end with their text.
  bool trimLineEnds = false;
  // A "//" comment line takes the indentation of the next code line (the
  // closer's, at the end of a block); only the blanks before it change.
  bool commentIndent = false;
  // Keep: a run of blanks inside a code line that lines a token up with one
  // of the code line above or below stays (aligned declarations, trailing
  // comments); the token keeps its place after the indentation. Columns:
  // consecutive declarations line up their names and "=", and consecutive
  // lines their trailing comments. None: one blank, as the window writes.
  enum class Alignment : std::uint8_t { None, Keep, Columns };
  Alignment alignment = Alignment::None;
  // Zinc. Attach: an opening brace ends the line that opens the block
  // ("function f() {"), and "} else {", "} while (x);" and "}).start(30.0);"
  // stay on one line. OwnLine: every brace stands on a line of its own.
  // Keep: each brace stays where it stands.
  enum class Braces : std::uint8_t { OwnLine, Attach, Keep };
  Braces braces = Braces::OwnLine;
  // Zinc: the lines a statement runs on to (after a line whose code ends in
  // an operator, a comma or an opening bracket) stand one level further in,
  // but for one that begins with a brace or ")".
  bool continuationIndent = false;
};
// The window's rules, as they have always been.
Style ClassicStyle();
// The house style of kovrel-format: what careful authors write comes back.
Style KovrelStyle();

// What a text is written in. Jass: JASS and vJass, with Zinc between
// "//! zinc" and "//! endzinc"; Zinc: a Zinc file, Zinc throughout (such
// files, loaded with "//! import zinc", have no marker).
enum class Language : std::uint8_t { Jass, Zinc };

struct RunSettings {
  FormatOptions options;
  Style style = ClassicStyle();
  Language language = Language::Jass;
  // The line end written after every line but those inside a string.
  LineBreak lineEnd = LineBreak::CrLf;
  Text apostrophe = u"'";
  // One level of indentation: four spaces, a tab, or 1 to 16 spaces.
  Text indentUnit = u"    ";
  // Whether the signature block is appended; old signature lines go either
  // way.
  bool signature = true;
  // When not empty, only these input lines are formatted: every other line
  // comes out byte for byte, line break included, with the levels followed
  // through it, and no signature line is added or removed.
  std::vector<LineRange> lines;
  // Compare the output with the input before handing it out.
  bool check = true;
  // The most parts a large UTF-8 script is cut into to format them side by
  // side; 0 for two per usable core (none with one core), 1 for none.
  unsigned parts = 0;
};

// The cores this process may run on (its CPU affinity, which a container or
// taskset narrows), at least 1.
size_t UsableCores();

struct TextResult {
  Text output;                       // empty when change is set
  std::optional<CodeChange> change;  // what the check found
};

// Formats a whole script and checks the result.
TextResult FormatText(TextView input, const RunSettings& settings);

// What formatting cannot mend, found on the way: a closer that closes
// nothing ("endif without if", "} without {"), a block never closed, named
// at the line that opened it ("if without endif"), and a string or block
// comment that runs on to the end, at the line where it begins.
struct Finding {
  size_t line;          // input line, from 1
  std::string message;  // UTF-8
  bool operator==(const Finding&) const = default;
};

struct Utf8Result {
  // The output in pieces, one after the other (a large script comes in
  // parts, and joining them would copy most of it); empty when change is set.
  std::vector<std::string> output;
  std::optional<CodeChange> change;
  std::vector<Finding> findings;  // sorted by line
};

// The same for UTF-8 bytes, which must be valid UTF-8 without a NUL or a
// byte-order mark (see FindInvalidUtf8). A large script is formatted in
// parts side by side; the output is always the one a single pass gives.
Utf8Result FormatUtf8(std::string_view bytes, const RunSettings& settings);
// A test seam: called with every piece of output before the check.
Utf8Result FormatUtf8(std::string_view bytes, const RunSettings& settings,
                      const std::function<void(std::string&)>& afterFormat);

// Where the lines of UTF-8 bytes begin, as the formatter counts them (its
// findings name these lines): at CR LF, LF and a lone CR, but where the
// text has LFs, a lone CR inside a "//" comment is comment text, as JASS
// reads it. Editors that count every CR can map a line through its offset.
std::vector<size_t> LineStarts(std::string_view bytes);

// The check alone, for bytes in any encoding that keeps the bytes of ASCII
// (quotes, slashes, a backslash as 0x5C, line breaks) wherever they stand:
// what formatting before into after, a run's output with these settings,
// would change.
std::optional<CodeChange> FindCodeChange(std::string_view before, std::string_view after,
                                         const RunSettings& settings);

// The window's record of its last run. A run is Indent, then Finish.
class FormatterState {
 public:
  // Formats input into Lines and keeps its lines in InputLines, reporting
  // progress after every line the indenter passes (for Zinc, after every
  // line of the split text). Text after a NUL is not taken.
  void Indent(TextView input, const FormatOptions& options, TextView apostrophe,
                 ProgressSink* progress);
  // The output of the last Indent, its lines joined by CR LF (breaks inside
  // strings kept), and what the check found; no output when it found a change.
  TextResult Finish() const;
  // Indent and Finish in one go.
  TextResult Run(TextView input, const FormatOptions& options, TextView apostrophe,
                 ProgressSink* progress);
  // The last input's lines joined by CR LF, breaks inside strings kept.
  Text RecoverText() const { return InputLines.JoinLines(); }

  LineList Lines;
  LineList InputLines;

  // A test seam: called with the joined output before the check.
  std::function<void(Text&)> afterFormat;

 private:
  Text input_;
  Text apostrophe_;
};

}  // namespace kovrel
