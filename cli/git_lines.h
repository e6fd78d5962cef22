#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

// The lines of a file that a change touches, in the numbering of the text
// that is formatted: against a revision, the lines of the file that differ
// from the revision's; staged, the lines of the index's text that differ
// from HEAD's. The texts come from git as bytes (no diff settings, drivers
// or attributes take part) and are compared by Kovrel, line by line as JASS
// reads lines. A file git does not track counts as changed throughout
// against a revision (all), and as unchanged when staged lines are asked
// for. Names reach git as they are (no pathspec magic).
struct ChangedLines {
  std::vector<LineRange> lines;
  bool all = false;
  // Staged, for --check and --diff: the staged text, judged in place of
  // the file.
  std::optional<std::string> judged;
};
// bytes: the file as it was read; asText: turns a text in the file's
// encoding into UTF-8 where its bytes do not keep ASCII's (UTF-16, UTF-32),
// or is empty. judgeStaged: staged, judge the index's text; otherwise the
// staged lines are formatted in the file, which must hold them as staged
// (else an error: part of a change is not staged on those lines).
std::optional<Error> ChangedLinesOf(const std::filesystem::path& file, std::string_view bytes,
                                    const GitChanges& changes, bool judgeStaged,
                                    const std::function<std::string(std::string_view)>& asText,
                                    ChangedLines& changed);

}  // namespace kovrel::cli
