#include "line_normaliser.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "code_tokens.h"
#include "lexer.h"
#include "unit_ranges.h"

namespace kovrel {

using namespace std::string_view_literals;

// The normaliser in one pass over the line. Its result equals applying the
// rewriting rules one after the other over the whole line (lift the literals
// and comments, open up "if(" and ")then", shield the two-character
// operators, space the operators, commas and brackets, restore, collapse
// runs of spaces, join a minus after "=", "(" and ","): every rule only
// inserts spaces next to the character it looks at, so all of them can be
// applied while the line is copied once, with runs of spaces collapsed and
// minus signs joined as the output grows.

namespace {

// What each unit of the line is, for the emitting pass.
enum Mark : std::uint8_t {
  kFree = 0,      // code, spaced by the rules
  kSecond = 1,    // second unit of a shielded operator
  kShielded = 2,  // first unit of shielded operator number (mark - kShielded)
};

// The shielded operators in the order they are taken: where two overlap, the
// one earlier in this list wins, as if each were swapped out of the whole
// line before the next is looked for.
constexpr TextView kShieldedOperators[] = {u"==", u"//", u">=", u"<=", u"!=", u"/*",
                                           u"*/", u"+=", u"-=", u"*=", u"/=", u"->"};

template <size_t Bytes>
inline void CopyBlock(const char16_t* from, char16_t* to) {
  unsigned char block[Bytes];
  std::memcpy(block, from, Bytes);
  std::memcpy(to, block, Bytes);
}

// Writes a line into a buffer sized for the longest possible result (no
// unit becomes more than three), collapsing runs of spaces and dropping the
// space after a minus that follows "=", "(" or ",".
class Output {
 public:
  Output(std::unique_ptr<char16_t[]>& buffer, size_t& capacity, size_t longest) {
    // Not a string: resizing one would write every unit of the room first.
    if (capacity < longest) {
      buffer.reset(new char16_t[longest]);
      capacity = longest;
    }
    data_ = buffer.get();
  }

  void Put(char16_t unit) {
    if (unit == u' ' && Drops()) return;
    data_[size_++] = unit;
  }
  void Put(TextView units) {
    for (char16_t unit : units) Put(unit);
  }
  // Literal text goes out untouched.
  void Copy(TextView units) {
    // Runs between operators are short: two blocks that overlap as needed
    // beat both a loop and a call to memmove.
    const size_t count = units.size();
    char16_t* target = data_ + size_;
    if (count >= 8 && count <= 16) {
      CopyBlock<16>(units.data(), target);
      CopyBlock<16>(units.data() + count - 8, target + count - 8);
    } else if (count >= 4 && count < 8) {
      CopyBlock<8>(units.data(), target);
      CopyBlock<8>(units.data() + count - 4, target + count - 4);
    } else if (count < 4) {
      for (size_t k = 0; k < count; ++k) target[k] = units[k];
    } else {
      std::copy(units.begin(), units.end(), target);
    }
    size_ += count;
  }
  TextView View() const { return TextView(data_, size_); }

 private:
  bool Drops() const {
    if (size_ == 0) return false;
    if (data_[size_ - 1] == u' ') return true;
    return size_ >= 3 && data_[size_ - 1] == u'-' && data_[size_ - 2] == u' ' &&
           (data_[size_ - 3] == u'=' || data_[size_ - 3] == u'(' || data_[size_ - 3] == u',');
  }

  char16_t* data_;
  size_t size_ = 0;
};

// The units the first look at a line stops at: quotes, the operator
// characters that begin the shielded operators, comments or foreign text,
// and those of the operators of the neighbouring dialects ("++", "~=", "?>").
constexpr UnitRange kLexStops[] = {{u'!', u'"'}, {u'\'', u'\''}, {u'*', u'+'}, {u'-', u'-'},
                                   {u'/', u'/'}, {u'<', u'?'},   {u'~', u'~'}};
// The units the emitting pass stops at: space, operator characters, comma
// and brackets; no rule looks at any other.
constexpr UnitRange kRunStops[] = {{u' ', u'!'}, {u'(', u'-'}, {u'/', u'/'}, {u'<', u'>'}};

// First units of the shielded operators.
struct PairStarts {
  bool pairStart[128] = {};
  constexpr PairStarts() {
    for (char c : std::string_view("=<>!+-*/")) pairStart[static_cast<unsigned char>(c)] = true;
  }
};
constexpr PairStarts kUnits;

// The number of the shielded operator that a and b spell, or -1.
inline int ShieldedOperatorOf(char16_t a, char16_t b) {
  if (a >= 128 || !kUnits.pairStart[a]) return -1;
  switch (b) {
    case u'=':
      switch (a) {
        case u'=':
          return 0;
        case u'>':
          return 2;
        case u'<':
          return 3;
        case u'!':
          return 4;
        case u'+':
          return 7;
        case u'-':
          return 8;
        case u'*':
          return 9;
        case u'/':
          return 10;
        default:
          return -1;
      }
    case u'/':
      return a == u'/' ? 1 : (a == u'*' ? 6 : -1);
    case u'*':
      return a == u'/' ? 5 : -1;
    case u'>':
      return a == u'-' ? 11 : -1;
    default:
      return -1;
  }
}

// The tokens of a line in order, each literal, comment or foreign text whole.
void Tokenize(TextView line, std::vector<TextView>& tokens) {
  tokens.clear();
  ForEachToken(line, [&](SegmentKind, size_t begin, size_t end) {
    tokens.push_back(line.substr(begin, end - begin));
  });
}

struct Candidate {
  std::uint32_t at;
  std::uint8_t op;
};

}  // namespace

struct LineNormaliser::Scratch {
  std::vector<std::uint8_t> marks;
  // Where each literal or comment begins and ends; lines are far shorter
  // than 4 GiB, and a line of nothing but literals holds many.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> literals;
  std::vector<Candidate> candidates;
  std::vector<TextView> tokensIn;
  std::vector<TextView> tokensOut;
  UnitBits lexStops;
  UnitBits runStops;
  UnitBits letterP;  // where "operator" may stand
};

LineNormaliser::LineNormaliser(const FormatOptions& options, const Style& style)
    : options_(options), house_(style, options), scratch_(std::make_unique<Scratch>()) {}
LineNormaliser::~LineNormaliser() = default;
LineNormaliser::LineNormaliser(LineNormaliser&&) noexcept = default;
LineNormaliser& LineNormaliser::operator=(LineNormaliser&&) noexcept = default;

TextView LineNormaliser::Classic(TextView aline) {
  Scratch& scratch = *scratch_;
  const size_t n = aline.size();
  // One look at the line, lexing it as ScanLine does: where its literals and
  // comments stand (both come back as they were written), whether the word
  // "operator" stands outside them, and whether it may hold a two-character
  // operator (most lines hold none; only those get their units marked below).
  std::vector<std::pair<std::uint32_t, std::uint32_t>>& literals = scratch.literals;
  literals.clear();
  std::vector<Candidate>& candidates = scratch.candidates;
  candidates.clear();
  // The units each walk below stops at, found in one pass: lines are short
  // and dense with them.
  constexpr UnitRange kP[] = {{u'p', u'p'}};
  MarkUnits(aline, UnitSet{kLexStops, scratch.lexStops}, UnitSet{kRunStops, scratch.runStops},
            UnitSet{kP, scratch.letterP});
  const UnitBits::View lexStops = scratch.lexStops.view();
  const UnitBits::View runStops = scratch.runStops.view();
  const UnitBits::View letterP = scratch.letterP.view();
  // Whether the spacing may part or join a token: where a shielded operator
  // overlaps another ("<==", "*/="), an operator of a neighbouring dialect
  // stands, or a minus that the spacing joins to what follows precedes "="
  // or ">". Only then is the result compared with the line.
  bool mayChangeTokens = false;
  // Letters, digits, blanks and the like open nothing and start nothing.
  for (size_t i = 0; (i = lexStops.Next(i, n)) < n; ++i) {
    const char16_t unit = aline[i];
    if (unit == u'<' && i + 1 < n && aline[i + 1] == u'?') {
      // Foreign text runs to "?>" or the end of the line.
      const size_t close = aline.find(u"?>", i + 2);
      const size_t end = close == TextView::npos ? n : close + 2;
      literals.emplace_back(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(end));
      i = end - 1;
      continue;
    }
    if (unit == u'"' || unit == u'\'') {
      const size_t end = lexer_detail::SkipLiteral(aline, i + 1, unit).end;
      literals.emplace_back(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(end));
      i = end - 1;
      continue;
    }
    if (unit == u'/' && i + 1 < n && (aline[i + 1] == u'/' || aline[i + 1] == u'*')) {
      size_t end = n;
      if (aline[i + 1] == u'*') {
        const size_t close = aline.find(u"*/", i + 2);
        if (close != TextView::npos) end = close + 2;
      }
      // An operator cannot end inside a comment ("*//" is a "*" before one).
      if (!candidates.empty() && candidates.back().at + 1 == i) candidates.pop_back();
      literals.emplace_back(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(end));
      i = end - 1;
      continue;
    }
    if (i + 1 < n) {
      const char16_t next = aline[i + 1];
      if (const int op = ShieldedOperatorOf(unit, next); op >= 0) {
        if (!candidates.empty() && candidates.back().at + 1 == i) mayChangeTokens = true;
        candidates.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(op)});
      } else if ((unit == u'+' && next == u'+') || (unit == u'~' && next == u'=') ||
                 (unit == u'?' && next == u'>')) {
        mayChangeTokens = true;
      } else if (unit == u'-' && next == u' ') {
        size_t after = i + 1;
        while (after < n && aline[after] == u' ') ++after;
        if (after < n && (aline[after] == u'=' || aline[after] == u'>')) mayChangeTokens = true;
      }
    }
  }
  // The word "operator" outside the literals turns the spacing off. Both
  // the words and the literals come in order: one walk over each.
  bool operatorWord = false;
  size_t literal = 0;
  for (size_t at = letterP.Next(1, n); at < n && !operatorWord; at = letterP.Next(at + 1, n)) {
    if (aline.substr(at - 1, 8) != u"operator"sv) continue;
    while (literal < literals.size() && literals[literal].second < at) ++literal;
    operatorWord = literal == literals.size() || at <= literals[literal].first;
  }

  // Each operator in table order takes its places from the left where both
  // units are still free, as swapping each out of the whole line in turn
  // would. A candidate never reaches into a literal: quotes are no operator
  // units, and one that reaches into a comment was dropped above.
  const bool shielding = !candidates.empty();
  std::vector<std::uint8_t>& marks = scratch.marks;
  if (shielding) {
    marks.assign(n + 1, kFree);
    for (std::uint8_t op = 0; op < std::size(kShieldedOperators); ++op) {
      for (const Candidate& candidate : candidates) {
        if (candidate.op != op || marks[candidate.at] != kFree ||
            marks[candidate.at + 1] != kFree) {
          continue;
        }
        marks[candidate.at] = static_cast<std::uint8_t>(kShielded + op);
        marks[candidate.at + 1] = kSecond;
      }
    }
  }

  const bool spacing = !operatorWord;
  const bool comma = spacing && options_.IncludeComma;
  const bool brackets = options_.IncludeBrackets;
  Output output(buffer_, capacity_, 3 * n + 8);
  // Kept in locals: the output's writes could alias the vector's own fields.
  const size_t literalCount = literals.size();
  size_t nextLiteral = 0;
  size_t literalStart = literalCount > 0 ? literals[0].first : n;
  for (size_t p = 0; p < n;) {
    if (literalStart == p) {
      const size_t end = literals[nextLiteral++].second;
      literalStart = nextLiteral < literalCount ? literals[nextLiteral].first : n;
      output.Copy(aline.substr(p, end - p));
      p = end;
      continue;
    }
    // Most units are left as they are: copy them a run at a time, up to a
    // unit a rule looks at, a literal or the end.
    const size_t plain = runStops.Next(p, literalStart);
    if (plain > p) {
      output.Copy(aline.substr(p, plain - p));
      p = plain;
      if (p == literalStart) continue;
    }
    const std::uint8_t mark = shielding ? marks[p] : std::uint8_t{kFree};
    if (mark >= kShielded) {
      const TextView op = kShieldedOperators[mark - kShielded];
      if (op == u"//"sv) {
        output.Put(op);
      } else {
        output.Put(u' ');
        output.Put(op);
        output.Put(u' ');
      }
      p += 2;
      continue;
    }
    const char16_t unit = aline[p];
    // "if(" becomes "if (" and ")then" becomes ") then", letters as they are.
    // (Neither can reach into a literal or a comment: one would begin or end
    // with a quote or a comment mark.)
    if (unit == u'(' && p >= 2 && UpperUnit(aline[p - 1]) == u'F' &&
        UpperUnit(aline[p - 2]) == u'I')
      output.Put(u' ');
    const bool thenFollows = unit == u')' && MatchesIgnoreCase(aline, p + 1, u"THEN"sv);
    switch (unit) {
      case u'+':
      case u'-':
      case u'*':
      case u'/':
      case u'=':
      case u'>':
      case u'<':
        if (spacing) {
          output.Put(u' ');
          output.Put(unit);
          output.Put(u' ');
        } else {
          output.Put(unit);
        }
        break;
      case u',':
        output.Put(unit);
        if (comma) output.Put(u' ');
        break;
      case u'(':
        output.Put(unit);
        if (brackets) output.Put(u' ');
        break;
      case u')':
        if (brackets) output.Put(u' ');
        output.Put(unit);
        break;
      default:
        output.Put(unit);
    }
    if (thenFollows) output.Put(u' ');
    ++p;
  }
  // The spacing never changes a code token: such a line keeps its own.
  if (mayChangeTokens) {
    Tokenize(aline, scratch.tokensIn);
    Tokenize(output.View(), scratch.tokensOut);
    if (scratch.tokensIn != scratch.tokensOut) return aline;
  }
  return output.View();
}

}  // namespace kovrel
