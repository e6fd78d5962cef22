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

// An ordered list of Texts, each with the line break that follows it.
// Indexes are 0-based; callers never pass one outside 0 .. Count() - 1.
class LineList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  const Text& Get(int i) const { return items_[static_cast<size_t>(i)]; }
  LineBreak Break(int i) const { return breaks_[static_cast<size_t>(i)]; }
  void Add(Text text, LineBreak brk = LineBreak::Usual) {
    items_.push_back(std::move(text));
    breaks_.push_back(brk);
  }
  void Clear() {
    items_.clear();
    breaks_.clear();
  }
  // Every line followed by its own break, or by usual where it has none.
  Text JoinLines(TextView usual = u"\r\n") const;

  const std::vector<Text>& Items() const { return items_; }

 private:
  std::vector<Text> items_;
  std::vector<LineBreak> breaks_;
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
