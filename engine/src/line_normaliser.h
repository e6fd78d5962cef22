#pragma once

#include <memory>

#include "house_spacing.h"
#include "kovrel/formatter.h"
#include "spacing_memo.h"

namespace kovrel {

// Rewrites the spacing of code lines: "if(" and ")then" opened up, one space
// around operators, after commas and inside parentheses as the options say,
// runs of spaces collapsed, a minus after "=", "(" or "," joined to what
// follows. String literals, rawcodes and comments come back as written.
class LineNormaliser {
 public:
  explicit LineNormaliser(const FormatOptions& options, const Style& style = ClassicStyle());
  ~LineNormaliser();
  LineNormaliser(LineNormaliser&&) noexcept;
  LineNormaliser& operator=(LineNormaliser&&) noexcept;

  // aline is a trimmed code line that begins outside every literal and
  // comment. The result is aline itself when FormatSpaces is off, else it
  // stands in a buffer that the next call reuses. The style's spacing comes
  // on top of the window's rules.
  // neighbours, when given, tell the house style which runs of blanks
  // align a token.
  TextView ProcessLineGeneral(TextView aline, const Neighbours* neighbours = nullptr) {
    if (!options_.FormatSpaces) return aline;
    // Alignment looks at the neighbours too; without it a line's text is
    // all its spacing depends on.
    if (neighbours == nullptr) {
      const SpacingMemo::Entry known = memo_.Find(aline);
      if (known.found) return known.same ? aline : known.spaced;
    }
    const TextView classic = Classic(aline);
    // A line whose spacing would change a token keeps its own, in every style.
    const TextView spaced = !house_.active() || classic.data() == aline.data()
                                ? classic
                                : house_.Apply(classic, neighbours);
    if (neighbours == nullptr) memo_.Store(aline, spaced, spaced.data() == aline.data());
    return spaced;
  }

 private:
  TextView Classic(TextView aline);

  // Room the window's rules reuse from line to line. Each normaliser has
  // its own, not each thread: MinGW frees a thread's thread_local storage
  // before it runs the destructors of what stands there.
  struct Scratch;

  FormatOptions options_;
  HouseSpacing house_;
  std::unique_ptr<char16_t[]> buffer_;
  size_t capacity_ = 0;
  std::unique_ptr<Scratch> scratch_;
  SpacingMemo memo_;
};

}  // namespace kovrel
