#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "kovrel/formatter.h"

namespace kovrel {

// Where a large UTF-8 script may be cut into parts that are formatted side
// by side: the starts of lines near each of the given byte offsets (at or
// after them) that most likely stand outside every block, so that a part
// begun there with nothing open and level 0 is the whole script's output.
// The formatter verifies that guess. Such a line begins with "library" (with
// no library in the script, JASS's "function" and "globals" serve) and holds
// no "//", as a part's first line must. Offsets with no such line after them
// give none; the result is sorted and has no duplicates.
// afterLf: only lines that follow an LF.
std::vector<size_t> PartStarts(std::string_view bytes, bool zinc, bool afterLf,
                               const std::vector<size_t>& near);

// A large script formatted in parts on several threads, with the result a
// single pass gives; nothing where it is not cut (too small, one core, some
// lines only, columns, or no place to cut).
std::optional<FormatResult> FormatInParts(std::string_view bytes, const RunSettings& settings,
                                          const FormatHooks& hooks);

}  // namespace kovrel
