#pragma once

#include <cstdint>
#include <vector>

#include "buffers.h"
#include "kovrel/formatter.h"
#include "recent_lines.h"

namespace kovrel {

// The house style's spacing, over a code line the window's rules spaced:
// a unary minus joined to what follows, no blank before a comma, at the end
// of the line or inside the ends of brackets, one blank between "if",
// "elseif", "while" or "for" and "(", none between a name and "(". Only
// blanks are taken away or put in; where taking one away would join two
// tokens, the line comes back as it was given.
// A code line as written and as the style spaces it without alignment.
struct SpacedLine {
  TextView written;  // trimmed
  TextView spaced;
  bool aligns = true;  // whether the line itself is aligned (it holds a run of blanks)
};

// What alignment looks at: the line itself and the code lines next to it
// at the same level (empty where there is none).
struct Neighbours {
  SpacedLine self;
  SpacedLine above;
  SpacedLine below;
};

class HouseSpacing {
 public:
  // One byte a flag: a vector<bool>'s bits cost more to reach, and these
  // are read and written for every token of every aligned line.
  using Flags = std::vector<std::uint8_t>;

  HouseSpacing(const Style& style, const FormatOptions& options)
      : unaryMinus_(style.unaryMinus),
        tidy_(style.tidySpacing),
        align_(style.alignment == Style::Alignment::Keep),
        brackets_(options.IncludeBrackets) {}

  bool active() const { return unaryMinus_ || tidy_ || align_; }
  // line: a trimmed code line that begins outside every literal and comment;
  // blanks at its end that belong to a string left open stay. The view
  // returned stays valid until the next call.
  // neighbours, when given, tell which tokens are lined up with a token of
  // a neighbour: such a token keeps its place after the indentation.
  TextView Apply(TextView line, const Neighbours* neighbours = nullptr);

 private:
  struct Token {
    size_t begin, end;  // in the line
    size_t gap;         // where the blanks before it begin
    bool literal;       // a string, rawcode, comment or foreign text
    bool comment;
  };
  // Returns whether the line ends inside a string or foreign text.
  static bool Read(TextView line, std::vector<Token>& tokens);
  // Whether a rule could change the line: false only where none can.
  bool MayChange(TextView line) const;
  bool IsUnaryMinus(TextView line, size_t k) const;
  // Marks the tokens that stand, as written, where a token of a neighbour
  // stands, and that the spacing on both lines leaves room to keep there.
  void FindAligned(const Neighbours& neighbours);

 public:
  // Where the tokens of a line begin, as written, and how far the spaced
  // line's text reaches before each (0 where the spacing puts no blank).
  struct Places {
    bool aligns = false;
    size_t lead = 0;               // blanks before the first token in the spaced line
    std::vector<size_t> begin;     // as written
    std::vector<size_t> end;       // as written
    std::vector<size_t> spacedAt;  // in the spaced line
    std::vector<size_t> room;      // the spaced prefix's length, or SIZE_MAX
    Flags run;                     // two blanks or more before it, as written
    Flags gapKept;                 // the blanks before it stay as written
    Flags closer;                  // a ")" or "]" the spacing joins to what stands before it
    Flags number;                  // begins with a digit
    Flags quoted;                  // a string or rawcode
  };

 private:
  // A line's places, or nullptr where they cannot be read (or there is no
  // line); valid until the next call.
  const Places* PlacesOf(const SpacedLine& line);
  bool ReadPlaces(const SpacedLine& line, Places& places);
  // Marks in alignedA the tokens of a that line up with tokens of b.
  void Pair(const Places& a, const Places& b, Flags& alignedA);

  bool unaryMinus_;
  bool tidy_;
  bool align_;
  bool brackets_;
  std::vector<Token> tokens_;
  std::vector<Token> written_;
  std::vector<Token> spaced_;
  Flags aligned_;
  Flags atA_, atB_;  // tokens known to end up at their places
  std::vector<size_t> target_;
  struct CachedPlaces {
    bool valid = false;
    Places places;
  };
  RecentLines<CachedPlaces, 4> cache_;
  UnitBuffer<char16_t> out_;
};

}  // namespace kovrel
