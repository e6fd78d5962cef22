#include "git_lines.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "git_run.h"
#include "kovrel/line_index.h"
#include "paths.h"
#include "unified_diff.h"

namespace kovrel::cli {

namespace fs = std::filesystem;

namespace {

std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  return line.empty() ? "git failed" : line;
}

}  // namespace

namespace {

// The lines of a text as JASS reads them, without their line ends: a line
// that only changed its line end is no change (git may store LF for a
// file written with CR LF).
std::vector<std::string_view> JassLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  const LineIndex index(bytes);
  lines.reserve(index.Count());
  for (size_t line = 1; line <= index.Count(); ++line) {
    std::string_view text = bytes.substr(index.Start(line), index.Start(line + 1) - index.Start(line));
    if (text.ends_with("\r\n")) {
      text.remove_suffix(2);
    } else if (text.ends_with('\n') || text.ends_with('\r')) {
      text.remove_suffix(1);
    }
    lines.push_back(text);
  }
  return lines;
}

// The lines of after (from 1) that differ from before.
std::vector<LineRange> ChangedRanges(const std::vector<std::string_view>& before,
                                     const std::vector<std::string_view>& after) {
  std::vector<LineRange> ranges;
  for (const LineChange& change : LineChanges(before, after)) {
    if (change.afterCount > 0)
      ranges.push_back({change.after + 1, change.after + change.afterCount});
  }
  return ranges;
}

// The top of the work tree the user is in (where kovrel-format runs), read
// once; empty outside one. Git runs there for every file inside it, so that
// a repository nested in the tree (an unpacked archive with a .git of its
// own) runs nothing its configuration names: its files are untracked here.
// (With GIT_DIR set and no GIT_WORK_TREE, as in a hook run by "git
// --git-dir=... commit", git takes the folder it runs in for the top.)
const fs::path& TopOfWorkTree() {
  static const fs::path top = [] {
    const GitRun run = RunGit({"rev-parse", "--show-toplevel"});
    std::string line = run.status == 0 ? run.out.substr(0, run.out.find('\n')) : std::string();
    std::error_code ec;
    const fs::path found = line.empty() ? fs::path() : fs::weakly_canonical(PathOf(line), ec);
    return ec ? fs::path() : found;
  }();
  return top;
}

// Where git runs for a file, and the file's name there: the top of the
// user's work tree and the path below it where the file lies inside it,
// else the file's own folder and name.
std::pair<fs::path, std::string> GitPlace(const fs::path& file) {
  const fs::path& top = TopOfWorkTree();
  std::error_code ec;
  // The folder is resolved, the name is not: a symbolic link is a name of
  // its own to git.
  const fs::path absolute = fs::absolute(file, ec);
  const fs::path full = fs::weakly_canonical(absolute.parent_path(), ec) / absolute.filename();
  if (!ec && !top.empty()) {
    const fs::path below = full.lexically_relative(top);
    if (!below.empty() && *below.begin() != ".." && below.is_relative())
      return {top, GenericUtf8Of(below)};
  }
  return {file.has_parent_path() ? file.parent_path() : fs::path("."), Utf8Of(file.filename())};
}

// The object a revision (or the index, for an empty one) holds for a name
// relative to folder, as bytes; nothing where it holds none.
std::optional<std::string> Blob(const fs::path& folder, const std::string& revision,
                                const std::string& name, GitRun& run) {
  run = RunGit({"-C", Utf8Of(folder), "cat-file", "blob", revision + ":./" + name});
  if (run.status != 0) return std::nullopt;
  return std::move(run.out);
}

// The mode and object git holds for a name relative to folder: in a
// revision, or in the index where revision is empty; nothing where it holds
// none.
struct Entry {
  std::string mode;
  std::string object;
  bool operator==(const Entry&) const = default;
};
std::optional<Entry> EntryOf(const fs::path& folder, const std::string& revision,
                             const std::string& name) {
  // ls-tree: "mode type object\tname\0"; ls-files -s: "mode object stage\tname\0".
  const GitRun run =
      revision.empty()
          ? RunGit({"--literal-pathspecs", "-C", Utf8Of(folder), "ls-files", "-s", "-z", "--", name})
          : RunGit({"--literal-pathspecs", "-C", Utf8Of(folder), "ls-tree", "-z", revision, "--",
                    name});
  const size_t tab = run.out.find('\t');
  if (run.status != 0 || tab == std::string::npos) return std::nullopt;
  const std::string head = run.out.substr(0, tab);
  const size_t first = head.find(' ');
  const size_t second = head.find(' ', first + 1);
  if (first == std::string::npos || second == std::string::npos) return std::nullopt;
  const std::string object = revision.empty() ? head.substr(first + 1, second - first - 1)
                                              : head.substr(second + 1);
  return Entry{head.substr(0, first), object};
}

constexpr std::string_view kLinkMode = "120000";

}  // namespace

std::optional<Error> ChangedLinesOf(const fs::path& file, std::string_view bytes,
                                    const GitChanges& changes, bool judgeStaged,
                                    const std::function<std::string(std::string_view)>& asText,
                                    ChangedLines& changed) {
  changed = {};
  const auto [folder, name] = GitPlace(file);
  // A file git does not track has no lines in a change. (Names are
  // literal: "[ab].j" is that file, not a.j or b.j.)
  const GitRun tracked = RunGit({"--literal-pathspecs", "-C", Utf8Of(folder), "ls-files",
                                 "--error-unmatch", "--", name});
  if (tracked.status < 0) return Error{"cannot run git: is it installed?"};
  if (tracked.status != 0) {
    if (tracked.err.find("did not match") == std::string::npos)
      return Error{"git: " + FirstLine(tracked.err)};
    changed.all = !changes.staged;
    return std::nullopt;
  }
  auto text = [&](std::string_view raw) { return asText ? asText(raw) : std::string(raw); };
  GitRun run;
  // A symbolic link is a change of its own to git: the name it points by.
  // Where that is unchanged, nothing is changed at this name (the target
  // answers for its lines at its own); where it changed, all that the link
  // reaches is new here.
  std::error_code ec;
  if (fs::is_symlink(file, ec)) {
    if (!changes.staged) {
      const std::optional<Entry> was = EntryOf(folder, changes.revision, name);
      if (!was || was->mode != kLinkMode) {
        changed.all = true;
        return std::nullopt;
      }
      run = RunGit({"-C", Utf8Of(folder), "cat-file", "blob", was->object});
      const fs::path now = fs::read_symlink(file, ec);
      changed.all = ec || run.status != 0 || run.out != GenericUtf8Of(now);
      return std::nullopt;
    }
    const std::optional<Entry> index = EntryOf(folder, "", name);
    // A file staged over the link is judged as any staged file is.
    if (index && index->mode == kLinkMode) {
      changed.all = index != EntryOf(folder, "HEAD", name);
      return std::nullopt;
    }
  }
  if (!changes.staged) {
    const GitRun known = RunGit({"-C", Utf8Of(folder), "rev-parse", "--verify",
                                 "--end-of-options", changes.revision + "^{commit}"});
    if (known.status != 0)
      return Error{"git: " + (known.err.empty() ? "fatal: no such revision: " + changes.revision
                                                : FirstLine(known.err))};
    const std::optional<std::string> old = Blob(folder, changes.revision, name, run);
    // A file the revision does not hold is new throughout.
    if (!old) {
      changed.all = true;
      return std::nullopt;
    }
    const std::string before = text(*old);
    const std::string now = text(bytes);
    changed.lines = ChangedRanges(JassLines(before), JassLines(now));
    return std::nullopt;
  }
  std::optional<std::string> staged = Blob(folder, "", name, run);
  if (!staged) return Error{"git: " + FirstLine(run.err)};
  // Against HEAD's text, or none before the first commit or for a new file.
  const std::optional<std::string> head = Blob(folder, "HEAD", name, run);
  const std::string stagedText = text(*staged);
  const std::vector<std::string_view> stagedLines = JassLines(stagedText);
  const std::string headText = head ? text(*head) : std::string();
  std::vector<LineRange> lines = ChangedRanges(JassLines(headText), stagedLines);
  if (judgeStaged) {
    changed.lines = std::move(lines);
    changed.judged = std::move(*staged);
    return std::nullopt;
  }
  // The file is formatted: its lines must be the staged ones where a change
  // is staged, and are numbered as the file numbers them.
  const std::string nowText = text(bytes);
  const std::vector<LineChange> unstaged = LineChanges(stagedLines, JassLines(nowText));
  size_t next = 0;
  std::ptrdiff_t shift = 0;  // file line minus staged line, before the next unstaged change
  for (LineRange& range : lines) {
    while (next < unstaged.size() && unstaged[next].before + unstaged[next].beforeCount < range.first) {
      shift += static_cast<std::ptrdiff_t>(unstaged[next].afterCount) -
               static_cast<std::ptrdiff_t>(unstaged[next].beforeCount);
      ++next;
    }
    // A change that is not staged touches or splits the range. (Ranges
    // count from 1, changes from 0.)
    if (next < unstaged.size() && unstaged[next].before < range.last)
      return Error{"lines " + std::to_string(range.first) + "-" + std::to_string(range.last) +
                   " are staged, but the file differs from the staged text there (part of a "
                   "change is not staged): left as it is; stage or stash the rest first"};
    range.first = static_cast<size_t>(static_cast<std::ptrdiff_t>(range.first) + shift);
    range.last = static_cast<size_t>(static_cast<std::ptrdiff_t>(range.last) + shift);
  }
  changed.lines = std::move(lines);
  return std::nullopt;
}

}  // namespace kovrel::cli
