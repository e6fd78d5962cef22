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

}  // namespace kovrel::cli
