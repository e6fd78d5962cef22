#pragma once

// The formatter's entry: UTF-8 bytes formatted and checked in one call.
// What a run is asked to do and what it reports have headers of their own
// (settings.h, findings.h, line_index.h).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kovrel/findings.h"
#include "kovrel/line_index.h"
#include "kovrel/settings.h"
#include "kovrel/text.h"
#include "kovrel/utf8.h"

namespace kovrel {

// Receives a whole number from 0 to 100 as the lines go by, on the thread
// that called Format, and 100 at the end.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void Report(int percent) = 0;
};

struct FormatHooks {
  ProgressSink* progress = nullptr;
  // A test seam: called with every piece of output before the check.
  std::function<void(std::string&)> afterFormat;
};

struct FormatResult {
  // The output in pieces, one after the other (a large script comes in
  // parts, and joining them would copy most of it); empty when change is set.
  std::vector<std::string> output;
  std::optional<CodeChange> change;  // what the check found
  // Sorted by line. Lines are counted as LineIndex counts them: the same
  // splitter reads them.
  std::vector<Finding> findings;
  // Set where the output would grow past 16 times the input and 1 MB
  // (blocks nested hundreds deep, or opened and never closed, indent a
  // text past any real script's size): the run stops there, and hands out
  // no output and no findings.
  bool tooLarge = false;
  // Set where the bytes are neither UTF-8 nor WTF-8, or hold a NUL: what
  // and where the first such byte is. Nothing is formatted.
  std::optional<Utf8Problem> invalid;
};

// Formats a script and checks the result. bytes: UTF-8 without a byte-order
// mark; an unpaired surrogate written as its three bytes (WTF-8) comes back
// as it was. Other bytes are a result that says where they are. A large script is formatted
// in parts side by side; the output is always the one a single pass gives.
FormatResult Format(std::string_view bytes, const RunSettings& settings,
                    const FormatHooks& hooks = {});

// The check alone, for bytes in any encoding that keeps the bytes of ASCII
// (quotes, slashes, a backslash as 0x5C, line breaks) wherever they stand:
// what formatting before into after, a run's output with these settings,
// would change.
std::optional<CodeChange> FindCodeChange(std::string_view before, std::string_view after,
                                         const RunSettings& settings);

// The lines of a script joined by CR LF, but for a break inside a string,
// which stays as it was: what the window puts back on Recover.
std::string RejoinedLines(std::string_view bytes);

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

}  // namespace kovrel
