#include "script_check.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "script_lines.h"
#include "simd.h"
#include "utf8.h"

namespace kovrel {

Signature::Signature(TextView signature, TextView download, LineBreak lineEnd,
                     bool commentLinesMove)
    : lines{Text(signature), Text(download)}, commentLinesMove(commentLinesMove) {
  const TextView end = BreakText(lineEnd);
  block = Text(end) + Text(end) + lines[0] + Text(end) + lines[1] + Text(end);
  AppendUtf8(block, blockUtf8);
  AppendUtf8(lines[0], linesUtf8[0]);
  AppendUtf8(lines[1], linesUtf8[1]);
}

namespace {

template <class Unit>
using View = std::basic_string_view<Unit>;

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

// Space, tab, LF, VT, FF and CR: every other control character is code. (The
// formatter moves and removes none but space, tab, LF and CR.)
// (One bit for each, so that a letter costs one comparison.)
template <class Unit>
bool IsBlank(Unit unit) {
  const std::uint32_t c = Code(unit);
  return c <= ' ' && ((std::uint64_t{0x100003E00} >> c) & 1) != 0;
}

// The blanks the formatter moves and removes (VT and FF stay, as other
// control characters do): what a comment's line ends lose, and the blanks
// around a directive as the formatter reads them.
template <class Unit>
bool IsFormatterBlank(Unit unit) {
  return IsBlankUnit(static_cast<char16_t>(Code(unit)));
}

template <class Unit>
bool IsWordUnit(Unit unit) {
  const std::uint32_t u = Code(unit);
  return u >= 0x100 || kClasses.word[u];
}

// With those of the neighbouring dialects ("++", "~=", "?>"), so that no
// spacing that parts one passes unseen.
template <class Unit>
bool IsTwoUnitOperator(Unit a, Unit b) {
  if (b == '=')
    return a == '=' || a == '!' || a == '<' || a == '>' || a == '+' || a == '-' || a == '*' ||
           a == '/' || a == '~';
  return (a == '-' && b == '>') || (a == '+' && b == '+') || (a == '?' && b == '>');
}

template <class Unit>
View<Unit> TrimEnd(View<Unit> text) {
  while (!text.empty() && IsFormatterBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Eight spaces at once: indentation makes long runs of them. (UTF-8 passes
// over blanks sixteen bytes at a time instead.)
inline bool EightSpaces(const char16_t* at) {
  std::uint64_t words[2];
  std::memcpy(words, at, sizeof words);
  return words[0] == 0x0020002000200020ULL && words[1] == 0x0020002000200020ULL;
}

// The form of a text for the unit type of the texts compared.
template <class Unit>
const std::basic_string<Unit>& Form(const Text& utf16, const std::string& utf8) {
  if constexpr (std::is_same_v<Unit, char16_t>) {
    return utf16;
  } else {
    return utf8;
  }
}

template <class Unit>
constexpr View<Unit> kLineBreaks{};
template <>
constexpr View<char> kLineBreaks<char> = "\r\n";
template <>
constexpr View<char16_t> kLineBreaks<char16_t> = u"\r\n";

template <class Unit>
constexpr View<Unit> kForeignEnd{};
template <>
constexpr View<char> kForeignEnd<char> = "?>";
template <>
constexpr View<char16_t> kForeignEnd<char16_t> = u"?>";

template <class Unit>
size_t SkipBlanks(View<Unit> text, size_t at) {
  while (at < text.size() && IsBlank(text[at])) {
    ++at;
    while (at + 8 <= text.size() && EightSpaces(text.data() + at)) at += 8;
  }
  return at;
}

// Most calls stand on a token already; after a blank, sixteen bytes are
// looked at once, as indentation makes long runs.
[[gnu::noinline]] size_t SkipBlankRun(View<char> text, size_t at) {
  const size_t size = text.size();
  for (++at; at + 16 <= size; at += 16) {
    const unsigned blank = simd::Blanks(text.data() + at);
    if (blank != 0xFFFF) return at + simd::FirstClear(blank);
  }
  while (at < size && IsBlank(text[at])) ++at;
  return at;
}

template <>
inline size_t SkipBlanks(View<char> text, size_t at) {
  if (at >= text.size() || !IsBlank(text[at])) return at;
  return SkipBlankRun(text, at);
}

struct Token {
  size_t begin;
  size_t end;
  CodeChange::Kind kind;
  bool foreign = false;  // text that is not JASS, read as one comment
};

// Walks a text from token to token: names, numbers, operators and
// punctuation; strings and rawcodes; comments. White space is skipped. Text
// that is not JASS reads as one comment: a "<?" ... "?>" block, and the lines
// from "//! novjass" or "//! externalblock" to the line that ends them.
template <class Unit>
class Tokenizer {
 public:
  // lf says whether the whole text holds an LF.
  Tokenizer(View<Unit> text, bool lf) : text_(text), lf_(lf) {}

  // The next token; false at the end of the text. A code token is only
  // found, not read: its end is left at its start, and the caller moves on
  // past it with Skip.
  bool Next(Token& token) {
    pos_ = SkipBlanks(text_, pos_);
    if (pos_ >= text_.size()) return false;
    token = TokenAt(pos_);
    pos_ = token.end;
    return true;
  }
  // The token that begins at begin, a unit that is no blank; a code token
  // is only found, as with Next.
  Token TokenAt(size_t begin) {
    const size_t size = text_.size();
    const Unit unit = text_[begin];
    if (unit == '"' || unit == '\'') return {begin, LiteralEnd(begin), CodeChange::String};
    if (unit == '/' && begin + 1 < size && text_[begin + 1] == '/') {
      const View<char> end = RegionEndWord(begin);
      if (end.empty()) return {begin, LineCommentEnd(begin), CodeChange::Comment};
      return {begin, RegionEnd(begin, end), CodeChange::Comment, true};
    }
    if (unit == '<' && begin + 1 < size && text_[begin + 1] == '?') {
      const size_t close = text_.find(kForeignEnd<Unit>, begin + 2);
      if (close != View<Unit>::npos) return {begin, close + 2, CodeChange::Comment, true};
      ranIntoEnd_ = true;
      return {begin, size, CodeChange::Comment, true};
    }
    if (unit == '/' && begin + 1 < size && text_[begin + 1] == '*')
      return {begin, BlockCommentEnd(begin), CodeChange::Comment};
    return {begin, begin, CodeChange::Code};
  }
  void Skip(size_t end) { pos_ = end; }
  size_t pos() const { return pos_; }

  View<Unit> text() const { return text_; }
  // Whether a string or a block comment ran on to the end of the text, so
  // that text after it would have continued it.
  bool ranIntoEnd() const { return ranIntoEnd_; }

 private:
  // A string may span lines and runs on to the end when it is not closed;
  // a backslash escapes the next unit. A rawcode ends with its line: a
  // backslash cannot carry it over, and when it is not closed the blanks at
  // the end of its line are no part of it.
  size_t LiteralEnd(size_t begin) {
    const size_t size = text_.size();
    const Unit quote = text_[begin];
    for (size_t i = begin + 1; i < size; ++i) {
      const Unit unit = text_[i];
      if (quote == '\'' && IsLineBreak(unit)) {
        return begin + TrimEnd(text_.substr(begin, i - begin)).size();
      }
      if (unit == '\\' && i + 1 < size && !(quote == '\'' && IsLineBreak(text_[i + 1]))) {
        ++i;
      } else if (unit == quote) {
        return i + 1;
      }
    }
    if (quote == '"') ranIntoEnd_ = true;
    return quote == '"' ? size : begin + TrimEnd(text_.substr(begin)).size();
  }

  // JASS runs a "//" comment to the LF; where the text has no LF, a CR ends
  // it.
  size_t LineCommentEnd(size_t begin) const {
    const size_t size = text_.size();
    if (!lf_) return std::min(text_.find_first_of(kLineBreaks<Unit>, begin), size);
    const size_t lf = std::min(text_.find('\n', begin), size);
    return lf < size && lf > begin && text_[lf - 1] == '\r' ? lf - 1 : lf;
  }

  size_t BlockCommentEnd(size_t begin) {
    const size_t size = text_.size();
    for (size_t i = begin + 2; i + 1 < size; ++i) {
      if (text_[i] == '*' && text_[i + 1] == '/') return i + 2;
    }
    ranIntoEnd_ = true;
    return size;
  }

  static bool IsLineBreak(Unit unit) { return unit == '\r' || unit == '\n'; }

  // The word after "//!" at begin (blanks between), when the comment stands
  // first on its line.
  View<Unit> DirectiveWord(size_t begin) const {
    for (size_t at = begin; at > 0 && !IsLineBreak(text_[at - 1]); --at) {
      if (!IsFormatterBlank(text_[at - 1])) return {};
    }
    size_t i = begin + 2;
    if (i >= text_.size() || text_[i] != '!') return {};
    ++i;
    // Blanks as the formatter's reading of directives takes them.
    while (i < text_.size() && IsFormatterBlank(text_[i]) && !IsLineBreak(text_[i])) ++i;
    size_t end = i;
    while (end < text_.size() &&
           (((Code(text_[end]) | 0x20) >= 'a' && (Code(text_[end]) | 0x20) <= 'z') ||
            text_[end] == '_'))
      ++end;
    return text_.substr(i, end - i);
  }

  // For a comment that opens a region of text that is not JASS, the word of
  // the line that ends it; empty for any other comment.
  View<char> RegionEndWord(size_t begin) const {
    const View<Unit> word = DirectiveWord(begin);
    if (SameWord(word, "novjass")) return "endnovjass";
    if (SameWord(word, "externalblock")) return "endexternalblock";
    return {};
  }

  // The end of the line that holds the end word, or of the text. The
  // directive's own line is a comment's, which a lone CR does not end where
  // the text has LFs; inside the region every CR and LF ends a line, as
  // text that is not JASS is not lexed.
  size_t RegionEnd(size_t begin, View<char> endWord) {
    const size_t size = text_.size();
    for (size_t at = LineCommentEnd(begin); at < size; ++at) {
      if (!IsLineBreak(text_[at])) continue;
      size_t line = at + 1;
      while (line < size && IsFormatterBlank(text_[line]) && !IsLineBreak(text_[line])) ++line;
      if (line + 1 < size && text_[line] == '/' && text_[line + 1] == '/' &&
          SameWord(DirectiveWord(line), endWord)) {
        return std::min(text_.find_first_of(kLineBreaks<Unit>, line), size);
      }
    }
    ranIntoEnd_ = true;
    return size;
  }

  static bool SameWord(View<Unit> word, View<char> lower) {
    if (word.size() != lower.size()) return false;
    for (size_t k = 0; k < lower.size(); ++k) {
      if ((Code(word[k]) | 0x20) != static_cast<std::uint32_t>(lower[k])) return false;
    }
    return true;
  }

  View<Unit> text_;
  bool lf_;
  size_t pos_ = 0;
  bool ranIntoEnd_ = false;
};

// Letters compared without regard to ASCII case, everything else exactly.
template <class Unit>
bool EqualLetterCaseAside(View<Unit> text, View<Unit> pattern) {
  if (text.size() != pattern.size()) return false;
  for (size_t k = 0; k < pattern.size(); ++k) {
    const std::uint32_t a = Code(text[k]);
    const std::uint32_t b = Code(pattern[k]);
    if (a != b && !((a | 0x20) == (b | 0x20) && (b | 0x20) >= 'a' && (b | 0x20) <= 'z'))
      return false;
  }
  return true;
}

// Whether a comment is an old signature line, which the formatter empties:
// it stands alone on its line and reads, white space at its end aside, as
// one of the two lines.
template <class Unit>
bool IsSignatureLine(View<Unit> text, size_t begin, size_t end, const Signature& signature) {
  for (size_t at = begin; at > 0; --at) {
    const Unit unit = text[at - 1];
    if (unit == '\r' || unit == '\n') break;
    if (!IsFormatterBlank(unit)) return false;
  }
  const View<Unit> comment = TrimEnd(text.substr(begin, end - begin));
  return EqualLetterCaseAside(comment,
                              View<Unit>(Form<Unit>(signature.lines[0], signature.linesUtf8[0]))) ||
         EqualLetterCaseAside(comment,
                              View<Unit>(Form<Unit>(signature.lines[1], signature.linesUtf8[1])));
}

// The same comment text, line by line, white space at line ends aside (and
// where lines move, at the start of every line but the first); any line
// break equals any other.
template <class Unit>
bool SameComment(View<Unit> a, View<Unit> b, bool linesMove) {
  a = TrimEnd(a);
  b = TrimEnd(b);
  if (a == b) return true;  // most comments come back as they were
  size_t i = 0;
  size_t j = 0;
  for (;;) {
    const size_t endA = std::min(a.find_first_of(kLineBreaks<Unit>, i), a.size());
    const size_t endB = std::min(b.find_first_of(kLineBreaks<Unit>, j), b.size());
    View<Unit> lineA = TrimEnd(a.substr(i, endA - i));
    View<Unit> lineB = TrimEnd(b.substr(j, endB - j));
    if (linesMove && i > 0) {
      while (!lineA.empty() && IsBlank(lineA.front())) lineA.remove_prefix(1);
      while (!lineB.empty() && IsBlank(lineB.front())) lineB.remove_prefix(1);
    }
    if (lineA != lineB) return false;
    if ((endA == a.size()) != (endB == b.size())) return false;
    if (endA == a.size()) return true;
    i = endA + (a[endA] == '\r' && endA + 1 < a.size() && a[endA + 1] == '\n' ? 2 : 1);
    j = endB + (b[endB] == '\r' && endB + 1 < b.size() && b[endB + 1] == '\n' ? 2 : 1);
  }
}

// The same foreign text: its lines that hold anything, white space at
// their ends aside. (Where lone CRs stand beside LFs, one may end a line
// that the formatter reads as comment text, and a CR at a line's end goes.)
template <class Unit>
bool SameForeignText(View<Unit> a, View<Unit> b) {
  if (a == b) return true;
  auto nextLine = [](View<Unit> text, size_t& at) {
    for (;;) {
      if (at >= text.size()) return View<Unit>();
      const size_t end = std::min(text.find_first_of(kLineBreaks<Unit>, at), text.size());
      const View<Unit> line = TrimEnd(text.substr(at, end - at));
      at = end + 1;
      if (!line.empty()) return line;
    }
  };
  size_t i = 0;
  size_t j = 0;
  for (;;) {
    const View<Unit> lineA = nextLine(a, i);
    const View<Unit> lineB = nextLine(b, j);
    if (lineA != lineB) return false;
    if (lineA.empty()) return true;
  }
}

template <class Unit>
bool SameTokenText(const Token& token, View<Unit> a, View<Unit> b, const Signature& signature) {
  if (token.foreign) return SameForeignText(a, b);
  if (token.kind == CodeChange::Comment) return SameComment(a, b, signature.commentLinesMove);
  return a == b;
}

template <class Unit>
class Side {
 public:
  Side(View<Unit> text, bool lf, const Signature& signature)
      : tokens_(text, lf), signature_(signature) {}
  const Signature& signature() const { return signature_; }

  // The next token that the formatter keeps: old signature lines are
  // passed over.
  bool Next() {
    while (tokens_.Next(token_)) {
      text_ = tokens_.text().substr(token_.begin, token_.end - token_.begin);
      if (token_.kind != CodeChange::Comment ||
          !IsSignatureLine(tokens_.text(), token_.begin, token_.end, signature_))
        return true;
    }
    return false;
  }
  const Token& token() const { return token_; }
  // The token as compared, but for a code token.
  View<Unit> text() const { return text_; }
  View<Unit> whole() const { return tokens_.text(); }
  void Skip(size_t end) { tokens_.Skip(end); }
  bool ranIntoEnd() const { return tokens_.ranIntoEnd(); }
  Tokenizer<Unit>& tokens() { return tokens_; }

 private:
  Tokenizer<Unit> tokens_;
  const Signature& signature_;
  Token token_{};
  View<Unit> text_;
};

// Reads the code token at the left's position and checks that the right has
// the same one, both in one go: names and numbers, or an operator of one or
// two units.
template <class Unit>
bool SameCode(Side<Unit>& left, Side<Unit>& right) {
  const View<Unit> x = left.whole();
  const View<Unit> y = right.whole();
  size_t i = left.token().begin;
  size_t j = right.token().begin;
  const Unit unit = x[i];
  if (y[j] != unit) return false;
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
  left.Skip(i);
  right.Skip(j);
  return true;
}

template <class Unit>
bool SameToken(Side<Unit>& left, Side<Unit>& right) {
  if (left.token().kind != right.token().kind || left.token().foreign != right.token().foreign)
    return false;
  if (left.token().kind == CodeChange::Code) return SameCode(left, right);
  return SameTokenText(left.token(), left.text(), right.text(), left.signature());
}

// Whether a and b, next to each other, read as one token, where a blank
// between them would part them. (A slash that opens a comment on one side
// only is told apart where it stands.)
template <class Unit>
bool Joins(Unit a, Unit b) {
  return (IsWordUnit(a) && IsWordUnit(b)) || IsTwoUnitOperator(a, b);
}

// The units that may begin a literal or a comment.
template <class Unit>
bool IsQuoteOrSlash(Unit unit) {
  return unit == '"' || unit == '\'' || unit == '/' || unit == '<';
}

// How many units from x and y on, at most limit, are the same and no quote
// or slash. Blanks that both have in the same place part the same tokens.
template <class Unit>
size_t SameCodeRunByUnit(const Unit* x, const Unit* y, size_t limit) {
  size_t k = 0;
  while (k < limit && x[k] == y[k] && !IsQuoteOrSlash(x[k])) ++k;
  return k;
}

template <class Unit>
size_t SameCodeRun(const Unit* x, const Unit* y, size_t limit) {
  return SameCodeRunByUnit(x, y, limit);
}

template <>
size_t SameCodeRun(const char* x, const char* y, size_t limit) {
  static constexpr char kStops[4] = {'"', '<', '\'', '/'};
  size_t k = 0;
  for (; k + 16 <= limit; k += 16) {
    const unsigned good = simd::SameAndNoneOf(x + k, y + k, kStops);
    if (good != 0xFFFF) return k + simd::FirstClear(good);
  }
  return k + SameCodeRunByUnit(x + k, y + k, limit - k);
}

// Where the left stopped being sure, and the token walk takes over from the
// last place where a token begins on both sides.
struct Walk {
  bool same;           // both read the same to their ends
  size_t left, right;  // where a token begins on both sides
  size_t stop;         // where the left stopped
};

// Most of a formatted script is its input with other blanks. Reads both
// sides unit for unit, blanks aside, as long as they hold the same units and
// every blank that one side has and the other has not stands where it parts
// no token (between a name and an operator, say): then both hold the same
// tokens; blanks both have in the same place are read as units. Strings and
// comments are read as the token walk reads them. Stops at what it cannot
// judge (a difference, an old signature line), where the token walk goes on.
template <class Unit>
Walk SameUnits(Side<Unit>& left, Side<Unit>& right) {
  Tokenizer<Unit>& tx = left.tokens();
  Tokenizer<Unit>& ty = right.tokens();
  const View<Unit> x = tx.text();
  const View<Unit> y = ty.text();
  size_t i = tx.pos();
  size_t j = ty.pos();
  Walk sync{false, i, j, i};
  // The unit before, which the blanks after it may part from the next; a
  // blank where nothing would join.
  Unit before = ' ';
  for (;;) {
    const size_t blankLeft = i;
    const size_t blankRight = j;
    i = SkipBlanks(x, i);
    j = SkipBlanks(y, j);
    const bool partedLeft = i > blankLeft;
    const bool partedRight = j > blankRight;
    if (partedLeft && partedRight) sync.left = i, sync.right = j;
    sync.stop = i;
    if (i == x.size() || j == y.size()) {
      sync.same = i == x.size() && j == y.size();
      return sync;
    }
    const Unit unit = x[i];
    if (y[j] != unit || (partedLeft != partedRight && Joins(before, unit))) return sync;
    if (IsQuoteOrSlash(unit)) {
      const Token a = tx.TokenAt(i);
      const Token b = ty.TokenAt(j);
      if (a.kind != b.kind || a.foreign != b.foreign) return sync;
      if (a.kind != CodeChange::Code) {
        const View<Unit> textA = x.substr(a.begin, a.end - a.begin);
        const View<Unit> textB = y.substr(b.begin, b.end - b.begin);
        if ((a.kind == CodeChange::Comment &&
             (IsSignatureLine(x, a.begin, a.end, left.signature()) ||
              IsSignatureLine(y, b.begin, b.end, right.signature()))) ||
            !SameTokenText(a, textA, textB, left.signature()))
          return sync;
        i = sync.left = a.end;
        j = sync.right = b.end;
        before = ' ';
        continue;
      }
      // A slash or "<" that opens nothing.
      ++i, ++j;
      before = unit;
      continue;
    }
    size_t run = SameCodeRun(x.data() + i, y.data() + j, std::min(x.size() - i, y.size() - j));
    for (;;) {
      i += run;
      j += run;
      // The commonest differences, read here rather than by a turn of the
      // loop: one blank on the right only that parts nothing (an
      // indentation tab, a blank after a comma), and short runs of blanks
      // on both sides (tabs become spaces). (A quote or slash after them
      // stops the next run at once, and the loop reads it.)
      if (run == 0 || i == x.size() || j + 1 >= y.size() || !IsBlank(y[j])) break;
      const Unit next = x[i];
      if (IsBlank(next)) {
        size_t left = i + 1;
        size_t right = j + 1;
        while (left < x.size() && IsBlank(x[left])) ++left;
        while (right < y.size() && IsBlank(y[right])) ++right;
        if (left == x.size() || right == y.size()) break;
        i = sync.left = left;
        j = sync.right = right;
      } else if (y[j + 1] == next && !Joins(x[i - 1], next)) {
        ++j;
      } else {
        break;
      }
      run = SameCodeRun(x.data() + i, y.data() + j, std::min(x.size() - i, y.size() - j));
    }
    before = x[i - 1];
  }
}

struct Comparison {
  std::optional<Difference> difference;
  bool ranIntoEnd;
};

// The output without its closing block, and both texts without the white
// space at their ends, which the formatter trims.
template <class Unit>
Comparison Compare(View<Unit> before, View<Unit> after, const Signature& signature, bool last,
                   bool byUnits = true) {
  // A script that was formatted already comes back as it was.
  if (last && before == after) return {std::nullopt, false};
  const bool lfBefore = before.find('\n') != View<Unit>::npos;
  const bool lfAfter = after.find('\n') != View<Unit>::npos;
  if (last) {
    const View<Unit> block(Form<Unit>(signature.block, signature.blockUtf8));
    if (after.size() >= block.size() && after.substr(after.size() - block.size()) == block)
      after.remove_suffix(block.size());
    // (VT and FF too: the formatter drops blank lines at the end, even
    // inside a string left open.)
    while (!before.empty() && IsBlank(before.back())) before.remove_suffix(1);
    while (!after.empty() && IsBlank(after.back())) after.remove_suffix(1);
  }
  Side<Unit> left(before, lfBefore, signature);
  Side<Unit> right(after, lfAfter, signature);
  // The token walk takes over where reading unit for unit stops, up to the
  // token that made it stop.
  size_t walkUntil = byUnits ? 0 : SIZE_MAX;
  for (;;) {
    if (left.tokens().pos() >= walkUntil) {
      const Walk walk = SameUnits(left, right);
      if (walk.same) return {std::nullopt, left.ranIntoEnd() || right.ranIntoEnd()};
      left.Skip(walk.left);
      right.Skip(walk.right);
      walkUntil = walk.stop + 1;
    }
    const bool moreLeft = left.Next();
    const bool moreRight = right.Next();
    const bool ran = left.ranIntoEnd() || right.ranIntoEnd();
    if (!moreLeft && !moreRight) return {std::nullopt, ran};
    if (!moreLeft) return {Difference{before.size(), right.token().kind}, ran};
    if (!moreRight || !SameToken(left, right))
      return {Difference{left.token().begin, left.token().kind}, ran};
  }
}

}  // namespace

std::optional<Difference> FindDifference(TextView before, TextView after,
                                         const Signature& signature) {
  return Compare(before, after, signature, true).difference;
}

std::optional<Difference> FindDifference(std::string_view before, std::string_view after,
                                         const Signature& signature) {
  return Compare(before, after, signature, true).difference;
}

std::optional<Difference> FindDifferenceByTokens(std::string_view before, std::string_view after,
                                                 const Signature& signature) {
  return Compare(before, after, signature, true, false).difference;
}

PartComparison ComparePart(std::string_view before, std::string_view after, bool last,
                           const Signature& signature) {
  const Comparison comparison = Compare(before, after, signature, last);
  // A part that more text follows ends with a line end on both sides; there
  // only a string or a block comment can run on into the next part.
  return {comparison.difference, last || !comparison.ranIntoEnd};
}

}  // namespace kovrel
