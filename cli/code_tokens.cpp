#include "code_tokens.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kovrel::cli {

namespace {

// Units past ASCII only occur in names, strings and comments; in UTF-8 every
// byte of such a character is past ASCII too.
struct UnitClasses {
  bool word[256] = {};
  constexpr UnitClasses() {
    for (int c = 'a'; c <= 'z'; ++c) word[c] = word[c - 32] = true;
    for (int c = '0'; c <= '9'; ++c) word[c] = true;
    word[int{'_'}] = word[int{'.'}] = word[int{'$'}] = true;
    for (int c = 0x80; c < 256; ++c) word[c] = true;
  }
};
constexpr UnitClasses kClasses;

template <class Unit>
std::uint32_t Code(Unit unit) {
  return static_cast<std::make_unsigned_t<Unit>>(unit);
}

template <class Unit>
bool IsWordUnit(Unit unit) {
  const std::uint32_t u = Code(unit);
  return u >= 0x100 || kClasses.word[u];
}

template <class Unit>
bool IsTwoUnitOperator(Unit a, Unit b) {
  if (b == '=')
    return a == '=' || a == '!' || a == '<' || a == '>' || a == '+' || a == '-' || a == '*' ||
           a == '/';
  return a == '-' && b == '>';
}

// Eight spaces at once: indentation makes long runs of them.
inline bool EightSpaces(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word == 0x2020202020202020ULL;
}
inline bool EightSpaces(const char16_t*) { return false; }

// Walks a text from token to token: names, numbers, string literals (also
// those that span lines), rawcodes, operators and punctuation, with comments
// and white space skipped.
template <class Unit>
class Tokenizer {
 public:
  using View = std::basic_string_view<Unit>;
  explicit Tokenizer(View text) : text_(text) {}

  // Moves to the next token; false at the end of the text.
  bool SkipToToken() {
    const size_t size = text_.size();
    while (pos_ < size) {
      const Unit unit = text_[pos_];
      if (Code(unit) <= ' ') {
        ++pos_;
        while (pos_ + 8 <= size && EightSpaces(text_.data() + pos_)) pos_ += 8;
      } else if (unit == '/' && pos_ + 1 < size && text_[pos_ + 1] == '/') {
        while (pos_ < size && text_[pos_] != '\r' && text_[pos_] != '\n') ++pos_;
      } else if (unit == '/' && pos_ + 1 < size && text_[pos_ + 1] == '*') {
        pos_ += 2;
        while (pos_ < size && !(text_[pos_] == '*' && pos_ + 1 < size && text_[pos_ + 1] == '/'))
          ++pos_;
        if (pos_ >= size) ranIntoEnd_ = true;
        pos_ = std::min(pos_ + 2, size);
      } else {
        return true;
      }
    }
    return false;
  }

  // The end of the literal that starts at pos(); a string may span lines, a
  // rawcode ends with its line.
  size_t LiteralEnd() {
    const size_t size = text_.size();
    const Unit quote = text_[pos_];
    for (size_t i = pos_ + 1; i < size; ++i) {
      const Unit unit = text_[i];
      if (unit == '\\' && i + 1 < size) {
        ++i;
      } else if (unit == quote) {
        return i + 1;
      } else if (quote == '\'' && (unit == '\r' || unit == '\n')) {
        return i;
      }
    }
    ranIntoEnd_ = true;
    return size;
  }

  View text() const { return text_; }
  size_t pos() const { return pos_; }
  void set_pos(size_t pos) { pos_ = pos; }
  // Whether a literal or a block comment ran on to the end of the text, so
  // that text after it would have continued it.
  bool ranIntoEnd() const { return ranIntoEnd_; }

 private:
  View text_;
  size_t pos_ = 0;
  bool ranIntoEnd_ = false;
};

struct Comparison {
  std::optional<size_t> changedAt;  // offset in before
  bool ranIntoEnd;
};

// Takes the token at the left's position and checks that the right has the
// same one, both read in one go. Returns false at the first difference.
template <class Unit>
bool SameToken(Tokenizer<Unit>& left, Tokenizer<Unit>& right) {
  const auto x = left.text();
  const auto y = right.text();
  size_t i = left.pos();
  size_t j = right.pos();
  const Unit unit = x[i];
  if (y[j] != unit) return false;
  if (unit == '"' || unit == '\'') {
    const size_t end = left.LiteralEnd();
    const size_t size = end - i;
    if (y.size() - j < size || !std::equal(x.begin() + i, x.begin() + end, y.begin() + j))
      return false;
    // The same units give the same literal unless it ran into the end.
    const size_t rightEnd = left.ranIntoEnd() ? right.LiteralEnd() : j + size;
    left.set_pos(end);
    right.set_pos(rightEnd);
    return rightEnd == j + size;
  }
  ++i, ++j;
  if (IsWordUnit(unit)) {
    for (; i < x.size() && IsWordUnit(x[i]); ++i, ++j) {
      if (j == y.size() || y[j] != x[i]) return false;
    }
    if (j < y.size() && IsWordUnit(y[j])) return false;
  } else {
    const bool leftPair = i < x.size() && IsTwoUnitOperator(unit, x[i]);
    const bool rightPair = j < y.size() && IsTwoUnitOperator(unit, y[j]);
    if (leftPair != rightPair || (leftPair && x[i] != y[j])) return false;
    if (leftPair) ++i, ++j;
  }
  left.set_pos(i);
  right.set_pos(j);
  return true;
}

template <class Unit>
Comparison Compare(std::basic_string_view<Unit> before, std::basic_string_view<Unit> after) {
  Tokenizer<Unit> left(before);
  Tokenizer<Unit> right(after);
  for (;;) {
    const bool moreLeft = left.SkipToToken();
    const bool moreRight = right.SkipToToken();
    const bool ran = left.ranIntoEnd() || right.ranIntoEnd();
    if (!moreLeft && !moreRight) return {std::nullopt, ran};
    if (!moreLeft) return {before.size(), ran};
    const size_t at = left.pos();
    if (!moreRight || !SameToken(left, right)) return {at, left.ranIntoEnd() || right.ranIntoEnd()};
  }
}

// The 1-based line that position at of text stands on; CR LF, a lone CR and
// a lone LF each end a line.
template <class Unit>
size_t LineAt(std::basic_string_view<Unit> text, size_t at) {
  size_t line = 1;
  for (size_t i = 0; i < at; ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
      ++line;
  }
  return line;
}

template <class Unit>
std::optional<size_t> FirstChangedLine(std::basic_string_view<Unit> before,
                                       std::basic_string_view<Unit> after) {
  const auto at = Compare(before, after).changedAt;
  if (!at) return std::nullopt;
  return LineAt(before, *at);
}

}  // namespace

std::optional<size_t> FirstCodeChange(TextView before, TextView after) {
  return FirstChangedLine(before, after);
}

std::optional<size_t> FirstCodeChange(std::string_view before, std::string_view after) {
  return FirstChangedLine(before, after);
}

PartComparison ComparePart(std::string_view before, std::string_view after, bool last) {
  const Comparison comparison = Compare(before, after);
  // A part that more text follows ends with a line end on both sides; there
  // only a literal or comment can run on into the next part.
  const bool clean = last || !comparison.ranIntoEnd;
  return {comparison.changedAt, clean};
}

size_t LineOf(std::string_view text, size_t at) { return LineAt(text, at); }

}  // namespace kovrel::cli
