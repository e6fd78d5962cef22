#pragma once

#include <cstdint>
#include <vector>

#include "kovrel/text.h"

namespace kovrel {

// The line break after a line. Most breaks are the one a run writes after
// every line (Usual); a break that stands inside a string literal belongs to
// the string and is kept as it came in. As what follows an input line, Usual
// means that nothing did (the last line of a text); None, in output, that
// nothing follows a last line that comes out as it came.
enum class LineBreak : std::uint8_t { Usual, CrLf, Lf, Cr, None };

TextView BreakText(LineBreak brk);

// An ordered list of lines, each with the line break that follows it, held
// in one buffer: a map script has a hundred thousand of them.
class LineList {
 public:
  int Count() const { return static_cast<int>(ends_.size()); }
  TextView Get(int i) const {
    const size_t begin = i == 0 ? 0 : ends_[static_cast<size_t>(i) - 1].end;
    return TextView(text_).substr(begin, ends_[static_cast<size_t>(i)].end - begin);
  }
  LineBreak Break(int i) const { return ends_[static_cast<size_t>(i)].brk; }
  void Add(TextView line, LineBreak brk = LineBreak::Usual) {
    text_.append(line);
    ends_.push_back({text_.size(), brk});
  }
  void Clear() {
    text_.clear();
    ends_.clear();
  }
  // Room for lines of this many code units in all, taken as it is used:
  // growing would copy the text and fault in fresh pages.
  void Reserve(size_t units, size_t lines);
  // Every line followed by its own break, or by usual where it has none.
  Text JoinLines(TextView usual = u"\r\n") const;

 private:
  struct End {
    size_t end;
    LineBreak brk;
  };
  Text text_;
  std::vector<End> ends_;
};

// Where the text holds any LF, a lone CR inside a "//" comment is comment
// text (JASS runs such a comment to the LF); every other CR LF, LF and lone
// CR ends a line. A NUL ends the text. A final line break makes no empty
// last line. Each line comes with the break that followed it, Usual for the
// last line when none did.
struct ScriptLine {
  TextView text;
  LineBreak brk;
};
std::vector<ScriptLine> SplitScript(TextView text);

// The line break a script uses most (a tie goes to the one met first), CR LF
// when it has none. A lone CR is chosen only for a text without an LF: where
// a text has one, a lone CR after a "//" comment would be read as comment
// text, so the output keeps LFs.
LineBreak MostCommonBreak(TextView text);
LineBreak MostCommonBreak(std::string_view utf8);

}  // namespace kovrel
