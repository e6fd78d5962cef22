#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kovrel::cli {

// A unified diff of two texts given as lines (each with its own line end), in
// the format of `diff -u` with three lines of context. Empty when equal.
std::string UnifiedDiff(const std::vector<std::string_view>& before,
                        const std::vector<std::string_view>& after, const std::string& beforeName,
                        const std::string& afterName);

// Lines [before, before + beforeCount) of one text that become lines
// [after, after + afterCount) of another.
struct LineChange {
  size_t before, beforeCount, after, afterCount;
  bool operator==(const LineChange&) const = default;
};
// The runs of lines that differ, in order.
std::vector<LineChange> LineChanges(const std::vector<std::string_view>& before,
                                    const std::vector<std::string_view>& after);

// Splits bytes after each LF, as patch reads lines: a lone CR stays inside
// its line (where JASS ends a line there, or runs a comment on past it), so
// that a diff of a file with CR line ends applies. Lines keep their ends.
std::vector<std::string_view> PatchLines(std::string_view bytes);

}  // namespace kovrel::cli
