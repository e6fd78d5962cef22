#pragma once

#include <vector>

#include "buffers.h"
#include "kovrel/formatter.h"

namespace kovrel {

// The house style's spacing, over a code line the window's rules spaced:
// a unary minus joined to what follows, no blank before a comma, at the end
// of the line or inside the ends of brackets, one blank between "if",
// "elseif", "while" or "for" and "(", none between a name and "(". Only
// blanks are taken away or put in; where taking one away would join two
// tokens, the line comes back as it was given.
class HouseSpacing {
 public:
  HouseSpacing(const Style& style, const FormatOptions& options)
      : unaryMinus_(style.unaryMinus),
        tidy_(style.tidySpacing),
        brackets_(options.IncludeBrackets) {}

  bool active() const { return unaryMinus_ || tidy_; }
  // line: a trimmed code line that begins outside every literal and comment;
  // blanks at its end that belong to a string left open stay. The view
  // returned stays valid until the next call.
  TextView Apply(TextView line);

 private:
  struct Token {
    size_t begin, end;  // in the line
    size_t gap;         // where the blanks before it begin
    bool literal;       // a string, rawcode, comment or foreign text
    bool comment;
  };
  void Read(TextView line);
  bool IsUnaryMinus(TextView line, size_t k) const;

  bool unaryMinus_;
  bool tidy_;
  bool brackets_;
  std::vector<Token> tokens_;
  bool endsOpen_ = false;  // the line ends inside a string or foreign text
  UnitBuffer<char16_t> out_;
};

}  // namespace kovrel
