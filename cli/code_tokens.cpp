#include "code_tokens.h"

namespace kovrel::cli {

namespace {

struct Token {
  TextView text;
  size_t line;
};

bool IsWordUnit(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
         (unit >= u'0' && unit <= u'9') || unit == u'_' || unit == u'.' || unit == u'$' ||
         unit >= 0x80;
}

constexpr TextView kTwoUnitOperators[] = {u"==", u"!=", u"<=", u">=", u"->",
                                          u"+=", u"-=", u"*=", u"/="};

// Hands out one token at a time, so the two scripts are compared as they are
// read and no token list is built.
class Tokenizer {
 public:
  explicit Tokenizer(TextView text) : text_(text) {}

  std::optional<Token> Next() {
    SkipBlanksAndComments();
    if (pos_ >= text_.size()) return std::nullopt;
    const size_t start = pos_;
    const size_t line = line_;
    const char16_t unit = text_[pos_];
    if (unit == u'"' || unit == u'\'') {
      SkipLiteral(unit);
    } else if (IsWordUnit(unit)) {
      while (pos_ < text_.size() && IsWordUnit(text_[pos_])) ++pos_;
    } else {
      pos_ += 1;
      for (TextView op : kTwoUnitOperators) {
        if (text_.substr(start, 2) == op) {
          pos_ = start + 2;
          break;
        }
      }
    }
    return Token{text_.substr(start, pos_ - start), line};
  }

  size_t line() const { return line_; }

 private:
  void Step() {
    // CR LF, a lone CR and a lone LF each end a line.
    if (text_[pos_] == u'\n' || (text_[pos_] == u'\r' && (pos_ + 1 >= text_.size() || text_[pos_ + 1] != u'\n'))) {
      ++line_;
    }
    ++pos_;
  }

  void SkipBlanksAndComments() {
    while (pos_ < text_.size()) {
      if (text_[pos_] <= u' ') {
        Step();
      } else if (text_.substr(pos_, 2) == u"//") {
        while (pos_ < text_.size() && text_[pos_] != u'\r' && text_[pos_] != u'\n') ++pos_;
      } else if (text_.substr(pos_, 2) == u"/*") {
        pos_ += 2;
        while (pos_ < text_.size() && text_.substr(pos_, 2) != u"*/") Step();
        pos_ = std::min(pos_ + 2, text_.size());
      } else {
        return;
      }
    }
  }

  // A string may span lines; a rawcode ends with its line.
  void SkipLiteral(char16_t quote) {
    ++pos_;
    while (pos_ < text_.size()) {
      const char16_t unit = text_[pos_];
      if (unit == u'\\' && pos_ + 1 < text_.size()) {
        ++pos_;
        Step();
      } else if (unit == quote) {
        ++pos_;
        return;
      } else if (quote == u'\'' && (unit == u'\r' || unit == u'\n')) {
        return;
      } else {
        Step();
      }
    }
  }

  TextView text_;
  size_t pos_ = 0;
  size_t line_ = 1;
};

}  // namespace

std::optional<size_t> FirstCodeChange(TextView before, TextView after) {
  Tokenizer left(before);
  Tokenizer right(after);
  for (;;) {
    const std::optional<Token> a = left.Next();
    const std::optional<Token> b = right.Next();
    if (!a && !b) return std::nullopt;
    if (!a) return left.line();
    if (!b || a->text != b->text) return a->line;
  }
}

}  // namespace kovrel::cli
