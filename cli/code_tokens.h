#pragma once

#include <optional>
#include <string_view>

#include "kovrel/text.h"

namespace kovrel::cli {

// The formatter only moves, adds and removes white space around code. This
// compares the code tokens of a script before and after: names, numbers,
// string literals (also those that span lines), rawcodes, operators and
// punctuation, with comments and white space left out and letter case kept.
// Returns the 1-based line of `before` where the first difference stands
// (its last line when `after` holds more code), or nothing when the code is
// the same.
std::optional<size_t> FirstCodeChange(TextView before, TextView after);
// The same on UTF-8 bytes.
std::optional<size_t> FirstCodeChange(std::string_view before, std::string_view after);

// The comparison for a part of a UTF-8 script cut at a line start, whose
// output ends with a line end; last says that no text follows it. Where the
// parts before it ended clean, a difference found here is one in the whole
// script. A part ends clean when no literal or block comment runs on to its
// end on either side; where one does, the parts cannot be compared on their
// own.
struct PartComparison {
  std::optional<size_t> changedAt;  // byte offset in before
  bool clean;
};
PartComparison ComparePart(std::string_view before, std::string_view after, bool last);

// The 1-based line of text that byte offset at stands on.
size_t LineOf(std::string_view text, size_t at);

}  // namespace kovrel::cli
