#include "code_tokens.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace kovrel::cli {

namespace {

// Units past ASCII only occur in names, strings and comments; in UTF-8 every
// byte of such a character is past ASCII too.
struct UnitClasses {
  bool word[128] = {};
  constexpr UnitClasses() {
    for (int c = 'a'; c <= 'z'; ++c) word[c] = word[c - 32] = true;
    for (int c = '0'; c <= '9'; ++c) word[c] = true;
    word[int{'_'}] = word[int{'.'}] = word[int{'$'}] = true;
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
  return u >= 0x80 || kClasses.word[u];
}

template <class Unit>
bool IsTwoUnitOperator(Unit a, Unit b) {
  if (b == '=')
    return a == '=' || a == '!' || a == '<' || a == '>' || a == '+' || a == '-' || a == '*' ||
           a == '/';
  return a == '-' && b == '>';
}

// Hands out one token at a time as its range, so the two scripts are compared
// as they are read and no token list is built. Lines are not counted on the
// way: only the place of a difference needs its line.
template <class Unit>
class Tokenizer {
 public:
  using View = std::basic_string_view<Unit>;
  explicit Tokenizer(View text) : text_(text) {}

  // False at the end; else the token is text_[start, pos_).
  bool Next(size_t& start) {
    SkipBlanksAndComments();
    if (pos_ >= text_.size()) return false;
    start = pos_;
    const Unit unit = text_[pos_];
    if (unit == '"' || unit == '\'') {
      SkipLiteral(unit);
    } else if (IsWordUnit(unit)) {
      ++pos_;
      while (pos_ < text_.size() && IsWordUnit(text_[pos_])) ++pos_;
    } else {
      pos_ += pos_ + 1 < text_.size() && IsTwoUnitOperator(unit, text_[pos_ + 1]) ? 2 : 1;
    }
    return true;
  }

  size_t pos() const { return pos_; }

 private:
  void SkipBlanksAndComments() {
    const size_t size = text_.size();
    while (pos_ < size) {
      const Unit unit = text_[pos_];
      if (Code(unit) <= ' ') {
        ++pos_;
      } else if (unit == '/' && pos_ + 1 < size && text_[pos_ + 1] == '/') {
        while (pos_ < size && text_[pos_] != '\r' && text_[pos_] != '\n') ++pos_;
      } else if (unit == '/' && pos_ + 1 < size && text_[pos_ + 1] == '*') {
        pos_ += 2;
        while (pos_ < size && !(text_[pos_] == '*' && pos_ + 1 < size && text_[pos_ + 1] == '/'))
          ++pos_;
        pos_ = std::min(pos_ + 2, size);
      } else {
        return;
      }
    }
  }

  // A string may span lines; a rawcode ends with its line.
  void SkipLiteral(Unit quote) {
    const size_t size = text_.size();
    ++pos_;
    while (pos_ < size) {
      const Unit unit = text_[pos_];
      if (unit == '\\' && pos_ + 1 < size) {
        pos_ += 2;
      } else if (unit == quote) {
        ++pos_;
        return;
      } else if (quote == '\'' && (unit == '\r' || unit == '\n')) {
        return;
      } else {
        ++pos_;
      }
    }
  }

  View text_;
  size_t pos_ = 0;
};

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

// Tokens are short: a plain loop beats a call to memcmp.
template <class Unit>
bool SameUnits(std::basic_string_view<Unit> x, size_t xBegin, size_t xEnd,
               std::basic_string_view<Unit> y, size_t yBegin, size_t yEnd) {
  if (xEnd - xBegin != yEnd - yBegin) return false;
  for (size_t k = 0; k < xEnd - xBegin; ++k) {
    if (x[xBegin + k] != y[yBegin + k]) return false;
  }
  return true;
}

template <class Unit>
std::optional<size_t> Compare(std::basic_string_view<Unit> before,
                              std::basic_string_view<Unit> after) {
  Tokenizer<Unit> left(before);
  Tokenizer<Unit> right(after);
  for (;;) {
    size_t a = 0, b = 0;
    const bool moreLeft = left.Next(a);
    const bool moreRight = right.Next(b);
    if (!moreLeft && !moreRight) return std::nullopt;
    if (!moreLeft) return LineAt(before, before.size());
    if (!moreRight || !SameUnits(before, a, left.pos(), after, b, right.pos())) {
      return LineAt(before, a);
    }
  }
}

}  // namespace

std::optional<size_t> FirstCodeChange(TextView before, TextView after) {
  return Compare(before, after);
}

std::optional<size_t> FirstCodeChange(std::string_view before, std::string_view after) {
  return Compare(before, after);
}

}  // namespace kovrel::cli
