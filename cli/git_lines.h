#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "error.h"
#include "kovrel/formatter.h"

namespace kovrel::cli {

// Which lines of a file a team wants formatted: those changed against a
// git revision (the working tree against it), or those staged for the next
// commit.
struct GitChanges {
  bool staged = false;
  std::string revision = "HEAD";  // when not staged
};

// The lines of file that git shows as added or changed, in the file's own
// numbering, read from "git diff -U0". A file git does not track counts as
// changed throughout against a revision (lines empty, all true), and as
// unchanged when staged lines are asked for. An error when git cannot tell
// (no repository, an unknown revision).
struct ChangedLines {
  std::vector<LineRange> lines;
  bool all = false;
};
std::optional<Error> ChangedLinesOf(const std::filesystem::path& file, const GitChanges& changes,
                                    ChangedLines& changed);

// The new side's ranges in the hunk headers of a unified diff with no
// context ("@@ -a,b +c,d @@"); hunks that only take lines away add none.
std::vector<LineRange> AddedRanges(std::string_view diff);

}  // namespace kovrel::cli
