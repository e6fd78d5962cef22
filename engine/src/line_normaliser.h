#pragma once

#include <memory>

#include "house_spacing.h"
#include "kovrel/formatter.h"

namespace kovrel {

// Rewrites the spacing of code lines: "if(" and ")then" opened up, one space
// around operators, after commas and inside parentheses as the options say,
// runs of spaces collapsed, a minus after "=", "(" or "," joined to what
// follows. String literals, rawcodes and comments come back as written.
class LineNormaliser {
 public:
  explicit LineNormaliser(const FormatOptions& options, const Style& style = ClassicStyle())
      : options_(options), house_(style, options) {}

  // aline is a trimmed code line that begins outside every literal and
  // comment. The result is aline itself when FormatSpaces is off, else it
  // stands in a buffer that the next call reuses. The style's spacing comes
  // on top of the window's rules.
  // neighbours, when given, tell the house style which runs of blanks
  // align a token.
  TextView ProcessLineGeneral(TextView aline, const Neighbours* neighbours = nullptr) {
    if (!options_.FormatSpaces) return aline;
    const TextView classic = Classic(aline);
    // A line whose spacing would change a token keeps its own, in every style.
    if (!house_.active() || classic.data() == aline.data()) return classic;
    return house_.Apply(classic, neighbours);
  }

 private:
  TextView Classic(TextView aline);

  FormatOptions options_;
  HouseSpacing house_;
  std::unique_ptr<char16_t[]> buffer_;
  size_t capacity_ = 0;
};

}  // namespace kovrel
