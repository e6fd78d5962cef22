#include "kovrel/line_list.h"

#include <algorithm>
#include <array>

#include "block_words.h"
#include "buffers.h"
#include "lexer.h"
#include "unit_ranges.h"
#include "utf8.h"

namespace kovrel {

TextView BreakText(LineBreak brk) {
  switch (brk) {
    case LineBreak::Lf:
      return u"\n";
    case LineBreak::Cr:
      return u"\r";
    case LineBreak::None:
      return u"";
    default:
      return u"\r\n";
  }
}

void LineList::Reserve(size_t units, size_t lines) {
  text_.reserve(units);
  AdviseHugePages(text_.data(), text_.capacity() * sizeof(char16_t));
  ends_.reserve(lines);
  AdviseHugePages(ends_.data(), ends_.capacity() * sizeof(End));
}

Text LineList::JoinLines(TextView usual) const {
  Text result;
  result.reserve(text_.size() + 2 * ends_.size());
  AdviseHugePages(result.data(), result.capacity() * sizeof(char16_t));
  size_t begin = 0;
  for (const End& end : ends_) {
    result.append(text_, begin, end.end - begin);
    result.append(end.brk == LineBreak::Usual ? usual : BreakText(end.brk));
    begin = end.end;
  }
  return result;
}

namespace {

bool IsLoneCr(TextView text, size_t at) {
  return text[at] == u'\r' && (at + 1 == text.size() || text[at + 1] != u'\n');
}

LineBreak BreakAt(TextView text, size_t at) {
  if (at == text.size()) return LineBreak::Usual;
  if (text[at] == u'\n') return LineBreak::Lf;
  return at + 1 < text.size() && text[at + 1] == u'\n' ? LineBreak::CrLf : LineBreak::Cr;
}

// Calls onLine(TextView line, LineBreak brk) for every line of text.
template <class OnLine>
void ForEachScriptLine(TextView text, OnLine&& onLine) {
  constexpr UnitRange kNul[] = {{u'\0', u'\0'}};
  constexpr UnitRange kLf[] = {{u'\n', u'\n'}};
  constexpr UnitRange kCr[] = {{u'\r', u'\r'}};
  constexpr UnitRange kBreaks[] = {{u'\n', u'\n'}, {u'\r', u'\r'}};
  text = text.substr(0, FindInRanges(text, 0, text.size(), kNul));
  const size_t size = text.size();
  // Only where the text has an LF and a lone CR must the lines be lexed.
  bool lexed = false;
  if (FindInRanges(text, 0, size, kLf) < size) {
    for (size_t cr = FindInRanges(text, 0, size, kCr); cr < size && !lexed;
         cr = FindInRanges(text, cr + 1, size, kCr))
      lexed = IsLoneCr(text, cr);
  }
  LoneCrReader reader;
  size_t pos = 0;
  while (pos < size) {
    size_t end = FindInRanges(text, pos, size, kBreaks);
    if (lexed && end < size && IsLoneCr(text, end) &&
        reader.CommentRunsOn(text.substr(pos, end - pos))) {
      // The comment runs on to the LF (or CR LF) that ends it.
      const size_t lf = text.find(u'\n', end);
      end = lf == TextView::npos ? size : (text[lf - 1] == u'\r' ? lf - 1 : lf);
    }
    const TextView line = text.substr(pos, end - pos);
    if (lexed) reader.Passed(line);
    const LineBreak brk = BreakAt(text, end);
    onLine(line, brk);
    pos = end + (brk == LineBreak::CrLf ? 2 : 1);
  }
}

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

std::vector<ScriptLine> SplitScript(TextView text) {
  std::vector<ScriptLine> lines;
  // Room for lines of 16 units and more: growing would copy the lines into
  // fresh memory again and again; room never used costs nothing.
  lines.reserve(text.size() / 16 + 16);
  AdviseHugePages(lines.data(), lines.capacity() * sizeof(ScriptLine));
  ForEachScriptLine(text, [&](TextView line, LineBreak brk) { lines.push_back({line, brk}); });
  return lines;
}

namespace {

// findBreak(from) gives the first CR or LF at or after from, or the size.
template <class Unit, class FindBreak>
LineBreak MostCommon(std::basic_string_view<Unit> text, FindBreak&& findBreak) {
  BreakCount breaks;
  bool lf = false;
  for (size_t at = findBreak(0); at < text.size(); at = findBreak(at + 1)) {
    if (text[at] == '\n') {
      lf = true;
      breaks.Add(LineBreak::Lf);
    } else if (at + 1 < text.size() && text[at + 1] == '\n') {
      lf = true;
      breaks.Add(LineBreak::CrLf);
      ++at;
    } else {
      breaks.Add(LineBreak::Cr);
    }
  }
  return breaks.Most(!lf);
}

}  // namespace

LineBreak MostCommonBreak(TextView text) {
  constexpr UnitRange kBreaks[] = {{u'\n', u'\n'}, {u'\r', u'\r'}};
  text = text.substr(0, text.find(u'\0'));
  return MostCommon(text,
                    [&](size_t from) { return FindInRanges(text, from, text.size(), kBreaks); });
}

LineBreak MostCommonBreak(std::string_view utf8) {
  // Most scripts have no CR at all: then their breaks are LFs, found at once.
  if (utf8.find('\r') == std::string_view::npos)
    return utf8.find('\n') == std::string_view::npos ? LineBreak::CrLf : LineBreak::Lf;
  return MostCommon(utf8, [&](size_t from) { return LineEnd(utf8, from); });
}

}  // namespace kovrel
