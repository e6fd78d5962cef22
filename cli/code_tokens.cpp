#include "code_tokens.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace kovrel::cli {

namespace {

template <class Unit>
struct Token {
  std::basic_string_view<Unit> text;
  size_t line;
};

// Units past ASCII only occur in names, strings and comments; in UTF-8 every
// byte of such a character is past ASCII too.
template <class Unit>
bool IsWordUnit(Unit unit) {
  const auto u = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Unit>>(unit));
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
         u == '.' || u == '$' || u >= 0x80;
}

template <class Unit>
bool IsTwoUnitOperator(Unit a, Unit b) {
  if (b == '=') return a == '=' || a == '!' || a == '<' || a == '>' || a == '+' || a == '-' || a == '*' || a == '/';
  return a == '-' && b == '>';
}

// Hands out one token at a time, so the two scripts are compared as they are
// read and no token list is built.
template <class Unit>
class Tokenizer {
 public:
  using View = std::basic_string_view<Unit>;
  explicit Tokenizer(View text) : text_(text) {}

  std::optional<Token<Unit>> Next() {
    SkipBlanksAndComments();
    if (pos_ >= text_.size()) return std::nullopt;
    const size_t start = pos_;
    const size_t line = line_;
    const Unit unit = text_[pos_];
    if (unit == '"' || unit == '\'') {
      SkipLiteral(unit);
    } else if (IsWordUnit(unit)) {
      while (pos_ < text_.size() && IsWordUnit(text_[pos_])) ++pos_;
    } else {
      pos_ += pos_ + 1 < text_.size() && IsTwoUnitOperator(unit, text_[pos_ + 1]) ? 2 : 1;
    }
    return Token<Unit>{text_.substr(start, pos_ - start), line};
  }

  size_t line() const { return line_; }

 private:
  void Step() {
    // CR LF, a lone CR and a lone LF each end a line.
    if (text_[pos_] == '\n' || (text_[pos_] == '\r' && (pos_ + 1 >= text_.size() || text_[pos_ + 1] != '\n'))) {
      ++line_;
    }
    ++pos_;
  }

  void SkipBlanksAndComments() {
    while (pos_ < text_.size()) {
      const Unit unit = text_[pos_];
      const Unit next = pos_ + 1 < text_.size() ? text_[pos_ + 1] : Unit{0};
      if (static_cast<std::make_unsigned_t<Unit>>(unit) <= ' ') {
        Step();
      } else if (unit == '/' && next == '/') {
        while (pos_ < text_.size() && text_[pos_] != '\r' && text_[pos_] != '\n') ++pos_;
      } else if (unit == '/' && next == '*') {
        pos_ += 2;
        while (pos_ < text_.size() && !(text_[pos_] == '*' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/')) {
          Step();
        }
        pos_ = std::min(pos_ + 2, text_.size());
      } else {
        return;
      }
    }
  }

  // A string may span lines; a rawcode ends with its line.
  void SkipLiteral(Unit quote) {
    ++pos_;
    while (pos_ < text_.size()) {
      const Unit unit = text_[pos_];
      if (unit == '\\' && pos_ + 1 < text_.size()) {
        ++pos_;
        Step();
      } else if (unit == quote) {
        ++pos_;
        return;
      } else if (quote == '\'' && (unit == '\r' || unit == '\n')) {
        return;
      } else {
        Step();
      }
    }
  }

  View text_;
  size_t pos_ = 0;
  size_t line_ = 1;
};

template <class Unit>
std::optional<size_t> Compare(std::basic_string_view<Unit> before, std::basic_string_view<Unit> after) {
  Tokenizer<Unit> left(before);
  Tokenizer<Unit> right(after);
  for (;;) {
    const auto a = left.Next();
    const auto b = right.Next();
    if (!a && !b) return std::nullopt;
    if (!a) return left.line();
    if (!b || a->text != b->text) return a->line;
  }
}

}  // namespace

std::optional<size_t> FirstCodeChange(TextView before, TextView after) { return Compare(before, after); }

std::optional<size_t> FirstCodeChange(std::string_view before, std::string_view after) {
  return Compare(before, after);
}

}  // namespace kovrel::cli
