#include "kovrel/line_index.h"

#include <algorithm>
#include <array>
#include <optional>

#include "script_lines.h"
#include "utf8.h"

namespace kovrel {

namespace {

bool IsLoneCr(std::string_view bytes, size_t at) {
  return bytes[at] == '\r' && (at + 1 == bytes.size() || bytes[at + 1] != '\n');
}

// Calls take(end) for the end of each editor line of bytes from pos on,
// its line end included, until it returns false; the last line may have
// none.
template <class Take>
void ForEachEditorLine(std::string_view bytes, size_t pos, Take&& take) {
  while (pos < bytes.size()) {
    pos = LineEnd(bytes, pos);
    if (pos < bytes.size())
      pos += bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n' ? 2 : 1;
    if (!take(pos)) return;
  }
}

// Where the lines of bytes that begin after pos begin.
void AddEditorStarts(std::string_view bytes, size_t pos, std::vector<size_t>& starts) {
  ForEachEditorLine(bytes, pos, [&](size_t end) {
    if (end < bytes.size()) starts.push_back(end);
    return true;
  });
}

}  // namespace

LineIndex::LineIndex(std::string_view bytes) : size_(bytes.size()) {
  size_t valid = bytes.size();
  if (const auto problem = FindInvalidUtf8(bytes)) valid = problem->offset;
  // Lines that begin before the first byte that is not UTF-8 are read as
  // JASS reads them; the rest, which no formatter reads, the editor's way.
  const std::string_view prefix = bytes.substr(0, valid);
  const bool lexed = NeedsLexedLines(bytes);
  ScriptLines lines(lexed);
  lines.Split(prefix, [&](TextView, LineBreak) { starts_.push_back(lines.start()); });
  if (valid < bytes.size()) {
    if (starts_.empty() || prefix.back() == '\n' || prefix.back() == '\r') {
      starts_.push_back(valid);
    }
    AddEditorStarts(bytes, valid, starts_);
  }
  if (!lexed) return;
  // A lone CR inside a JASS line begins an editor line.
  size_t next = 0;  // the first JASS line that begins after the CR
  for (size_t cr = bytes.find('\r'); cr != std::string_view::npos; cr = bytes.find('\r', cr + 1)) {
    if (!IsLoneCr(bytes, cr) || cr + 1 == bytes.size()) continue;
    while (next < starts_.size() && starts_[next] <= cr) ++next;
    if (next == starts_.size() || starts_[next] != cr + 1) inside_.push_back(cr + 1);
  }
  if (inside_.empty()) return;
  editor_.resize(starts_.size() + inside_.size());
  std::merge(starts_.begin(), starts_.end(), inside_.begin(), inside_.end(), editor_.begin());
}

size_t LineIndex::LineAt(size_t offset) const {
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return std::max<size_t>(1, static_cast<size_t>(after - starts_.begin()));
}

size_t LineIndex::Start(size_t line) const {
  if (line == 0) return 0;
  return line <= starts_.size() ? starts_[line - 1] : size_;
}

size_t LineIndex::EditorLineAt(size_t offset) const {
  if (inside_.empty()) return LineAt(offset) - 1;
  const auto after = std::upper_bound(editor_.begin(), editor_.end(), offset);
  return std::max<size_t>(1, static_cast<size_t>(after - editor_.begin())) - 1;
}

size_t LineIndex::EditorStart(size_t line) const {
  if (inside_.empty()) return Start(line + 1);
  return line < editor_.size() ? editor_[line] : size_;
}

std::vector<std::string_view> EditorLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  lines.reserve(bytes.size() / 32 + 1);
  size_t begin = 0;
  ForEachEditorLine(bytes, 0, [&](size_t end) {
    lines.push_back(bytes.substr(begin, end - begin));
    begin = end;
    return true;
  });
  return lines;
}

size_t EditorLineStart(std::string_view bytes, size_t line) {
  size_t start = 0;
  if (line > 0) {
    ForEachEditorLine(bytes, 0, [&](size_t end) {
      start = end;
      return --line > 0;
    });
  }
  return line == 0 ? start : bytes.size();
}

EditorPlace EditorPlaceOf(std::string_view bytes, size_t offset) {
  EditorPlace place{0, 0};
  ForEachEditorLine(bytes, 0, [&](size_t end) {
    // (The end of a last line without a line end begins no line.)
    if (end > offset || (bytes[end - 1] != '\n' && bytes[end - 1] != '\r')) return false;
    ++place.line;
    place.start = end;
    return true;
  });
  return place;
}

namespace {

// The most common of the counted breaks; a tie goes to the one met first.
struct BreakCount {
  std::array<size_t, 4> count{};
  std::array<size_t, 4> first{SIZE_MAX, SIZE_MAX, SIZE_MAX, SIZE_MAX};
  size_t met = 0;

  void Add(LineBreak brk) {
    const auto k = static_cast<size_t>(brk);
    if (count[k]++ == 0) first[k] = met++;
  }
  LineBreak Most(bool crAllowed) const {
    LineBreak best = LineBreak::CrLf;
    for (LineBreak brk : {LineBreak::CrLf, LineBreak::Lf, LineBreak::Cr}) {
      const auto k = static_cast<size_t>(brk);
      const auto b = static_cast<size_t>(best);
      if (brk == LineBreak::Cr && !crAllowed) continue;
      if (count[k] > count[b] || (count[k] == count[b] && count[k] > 0 && first[k] < first[b]))
        best = brk;
    }
    return best;
  }
};

}  // namespace

LineBreak MostCommonBreak(std::string_view utf8) {
  // Most scripts have no CR at all: then their breaks are LFs, found at once.
  if (utf8.find('\r') == std::string_view::npos)
    return utf8.find('\n') == std::string_view::npos ? LineBreak::CrLf : LineBreak::Lf;
  BreakCount breaks;
  bool lf = false;
  for (size_t at = LineEnd(utf8, 0); at < utf8.size(); at = LineEnd(utf8, at + 1)) {
    if (utf8[at] == '\n') {
      lf = true;
      breaks.Add(LineBreak::Lf);
    } else if (at + 1 < utf8.size() && utf8[at + 1] == '\n') {
      lf = true;
      breaks.Add(LineBreak::CrLf);
      ++at;
    } else {
      breaks.Add(LineBreak::Cr);
    }
  }
  return breaks.Most(!lf);
}

size_t LineOfCrInComment(std::string_view utf8) {
  std::optional<LineIndex> lines;
  for (size_t cr = utf8.find('\r'); cr != std::string_view::npos; cr = utf8.find('\r', cr + 1)) {
    if (!IsLoneCr(utf8, cr) || cr + 1 == utf8.size()) continue;
    if (!lines) lines.emplace(utf8);
    if (lines->LineAt(cr) == lines->LineAt(cr + 1)) return lines->LineAt(cr);
  }
  return 0;
}

}  // namespace kovrel
