#pragma once

// The formatter's entries: a whole text or UTF-8 bytes formatted and
// checked, and the window's record of its runs. What a run is asked to do
// and what it reports have headers of their own (settings.h, findings.h).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kovrel/findings.h"
#include "kovrel/line_list.h"
#include "kovrel/settings.h"
#include "kovrel/text.h"

namespace kovrel {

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

// The cores this process may run on (its CPU affinity, which a container or
// taskset narrows), at least 1.
size_t UsableCores();

struct TextResult {
  Text output;                       // empty when change is set
  std::optional<CodeChange> change;  // what the check found
};

// Formats a whole script and checks the result.
TextResult FormatText(TextView input, const RunSettings& settings);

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
