#include "house_spacing.h"

#include <initializer_list>
#include <string_view>

#include "code_tokens.h"
#include "unit_ranges.h"

namespace kovrel {

using namespace std::string_view_literals;

namespace {

bool Joins(char16_t a, char16_t b) {
  return (IsNameUnit(a) && IsNameUnit(b)) || IsTwoUnitOperator(a, b);
}

// Keywords are lower-case: "And(" is a call of Blizzard's And.
bool IsWord(TextView word, std::initializer_list<std::u16string_view> words) {
  // Every keyword is two to eight lower-case letters: most names are
  // passed over at once.
  if (word.size() < 2 || word.size() > 8 || word[0] < u'a' || word[0] > u'z') return false;
  for (const std::u16string_view candidate : words) {
    if (word == candidate) return true;
  }
  return false;
}

// Words after which a minus begins an operand.
bool LeadsOperand(TextView word) {
  return IsWord(word, {u"return", u"and", u"or", u"not", u"if", u"elseif", u"exitwhen"});
}

// Words a "(" stands one blank from: the statement words, and those that
// lead an operand.
bool KeepsBlankBeforeParenthesis(TextView word) {
  return IsWord(word, {u"if", u"elseif", u"while", u"for", u"return", u"and", u"or", u"not",
                       u"exitwhen", u"then", u"else", u"call", u"set", u"local", u"constant",
                       u"takes", u"returns", u"debug"});
}

}  // namespace

const HouseSpacing::Places* HouseSpacing::PlacesOf(const SpacedLine& line) {
  if (line.written.empty()) return nullptr;
  auto [cached, found] = cache_.Find(line.written);
  if (!found || cached->places.aligns != line.aligns)
    cached->valid = ReadPlaces(line, cached->places);
  return cached->valid ? &cached->places : nullptr;
}

bool HouseSpacing::ReadPlaces(const SpacedLine& line, Places& places) {
  places.aligns = line.aligns;
  places.begin.clear();
  places.end.clear();
  places.spacedAt.clear();
  places.room.clear();
  places.run.clear();
  places.gapKept.clear();
  places.closer.clear();
  places.number.clear();
  places.quoted.clear();
  Read(line.written, written_);
  Read(line.spaced, spaced_);
  if (written_.size() != spaced_.size()) return false;
  // Columns count units: a tab before a token makes its place unknown.
  static constexpr UnitRange kTab[] = {{u'\t', u'\t'}};
  const size_t tab = FindInRanges(line.written, 0, line.written.size(), kTab);
  // Places count from the first token: the spacing may put a blank before
  // it (an operator that begins the line), which the indentation follows.
  const size_t lead = spaced_.empty() ? 0 : spaced_[0].begin;
  places.lead = lead;
  for (size_t k = 0; k < written_.size(); ++k) {
    const Token& w = written_[k];
    const Token& sp = spaced_[k];
    const bool run = w.begin - w.gap >= 2;
    places.begin.push_back(w.begin);
    places.end.push_back(w.end);
    places.spacedAt.push_back(sp.begin - lead);
    // A token the spacing joins to what stands before it never moves, but
    // a closing bracket after blanks: a table's column of ")" (see Pair).
    const bool closer = !w.literal && w.end - w.begin == 1 && sp.gap == sp.begin &&
                        (line.written[w.begin] == u')' || line.written[w.begin] == u']');
    const bool blankBefore =
        k > 0 && tab > w.begin && w.gap < w.begin && (sp.gap < sp.begin || closer);
    places.room.push_back(blankBefore ? sp.gap - lead : SIZE_MAX);
    places.run.push_back(run);
    places.closer.push_back(closer);
    const char16_t first = line.written[w.begin];
    places.number.push_back(!w.literal && first >= u'0' && first <= u'9');
    places.quoted.push_back(w.literal && !w.comment && (first == u'\'' || first == u'"'));
    // Whether the spacing leaves the blanks before it as written.
    places.gapKept.push_back(k > 0 && w.begin - w.gap == sp.begin - sp.gap && tab > w.begin);
  }
  return true;
}

void HouseSpacing::FindAligned(const Neighbours& n) {
  aligned_.clear();
  target_.clear();
  const Places* self = PlacesOf(n.self);
  if (self == nullptr) return;
  aligned_.assign(self->begin.size(), false);
  target_.assign(self->begin.size(), 0);
  for (size_t k = 1; k < self->begin.size(); ++k) target_[k] = self->begin[k] + self->lead;
  // (The cache holds four lines: reading the two neighbours keeps self,
  // the line used most recently.)
  if (const Places* above = PlacesOf(n.above)) Pair(*self, *above, aligned_);
  if (const Places* below = PlacesOf(n.below)) Pair(*self, *below, aligned_);
}

// Whether a line's token k ends up at place on its own: spaced there, or,
// in a line that is aligned, kept there after a run of blanks the spacing
// shortened.
static bool Lands(const HouseSpacing::Places& line, size_t k, size_t place) {
  if (line.room[k] == SIZE_MAX) return false;
  if (line.closer[k]) return line.room[k] < place;
  if (line.spacedAt[k] == place) return true;
  return line.aligns && line.run[k] && line.room[k] < place;
}

void HouseSpacing::Pair(const Places& a, const Places& b, Flags& alignedA) {
  // A token lines up with one of the other line where both stand at the
  // same place as written and both end up there: on their own, or because
  // the blanks before them stay as written after a token that ends up at
  // its own place (the first token, one lined up so, or one after such
  // blanks again). The pairs read the same from either line, and a second
  // run finds the same.
  atA_.assign(a.begin.size(), false);
  atB_.assign(b.begin.size(), false);
  atA_[0] = atB_[0] = true;
  auto lands = [](const Places& line, const Flags& at, size_t k) {
    return Lands(line, k, line.begin[k]) || (line.gapKept[k] && at[k - 1]);
  };
  size_t j = 1;
  // Numbers also line up by their ends ("=   6" over "=  12"), and a name
  // with the text inside a neighbour's quotes ("=  COPTER" under
  // "= 'hgyr'").
  auto endsWith = [&](size_t k, size_t j) {
    return (a.number[k] && b.number[j] && a.end[k] == b.end[j]) ||
           (b.quoted[j] && !a.quoted[k] && b.begin[j] + 1 == a.begin[k]) ||
           (a.quoted[k] && !b.quoted[j] && a.begin[k] + 1 == b.begin[j]);
  };
  auto followB = [&](size_t k) {
    // b's tokens before a's token k, none lined up with a's: at their
    // places only after blanks kept. (endsWith: lined up otherwise.)
    for (; j < b.begin.size() && b.begin[j] < a.begin[k] && !endsWith(k, j); ++j)
      atB_[j] = b.gapKept[j] && atB_[j - 1];
  };
  for (size_t k = 1; k < a.begin.size(); ++k) {
    followB(k);
    const bool landsA = lands(a, atA_, k);
    if (j < b.begin.size() && (b.begin[j] == a.begin[k] || endsWith(k, j))) {
      const bool landsB = lands(b, atB_, j);
      // Closing brackets line up where one of the two stands after a run
      // of blanks, as written and as it comes out (so that a second run
      // finds the same): "( a )" over "( b )" is no table.
      auto keepsRun = [](const Places& line, size_t i) {
        return line.run[i] && line.begin[i] >= line.room[i] + 2;
      };
      const bool paired = landsA && landsB &&
                          (!a.closer[k] || !b.closer[j] || keepsRun(a, k) || keepsRun(b, j));
      alignedA[k] = alignedA[k] || paired;
      atA_[k] = paired || (a.gapKept[k] && atA_[k - 1]);
      atB_[j] = paired || (b.gapKept[j] && atB_[j - 1]);
      ++j;
    } else {
      atA_[k] = a.gapKept[k] && atA_[k - 1];
    }
  }
}

bool HouseSpacing::Read(TextView line, std::vector<Token>& tokens) {
  tokens.clear();
  size_t gap = 0;
  const LexState open = ForEachToken(line, [&](SegmentKind kind, size_t begin, size_t end) {
    const bool comment = kind == SegmentKind::LineComment || kind == SegmentKind::BlockComment;
    tokens.push_back({begin, end, gap, kind != SegmentKind::Code, comment});
    gap = end;
  });
  return open == LexState::String || open == LexState::Foreign;
}

// A minus that follows an operator, an opening bracket, a comma, a word
// that leads an operand, or nothing.
bool HouseSpacing::IsUnaryMinus(TextView line, size_t k) const {
  const Token& token = tokens_[k];
  if (token.literal || token.end - token.begin != 1 || line[token.begin] != u'-') return false;
  if (k == 0) return true;
  const Token& before = tokens_[k - 1];
  if (before.literal) return false;
  const TextView text = line.substr(before.begin, before.end - before.begin);
  if (IsNameUnit(text[0])) return LeadsOperand(text);
  return text != u")"sv && text != u"]"sv;
}

bool HouseSpacing::MayChange(TextView line) const {
  // Every rule puts in or takes away a blank next to one of the units
  // below; a line without them (most lines; strings and comments read as
  // code here) comes back as it is. The line is the window's spacing, which
  // leaves no run of spaces in code.
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  const size_t size = line.size();
  if (size == 0) return false;
  if (tidy_ && blank(line[size - 1])) return true;
  // The word that ends at end, where it may be a keyword (of eight units
  // at most; a longer name reads as nine units, which none is).
  auto wordBefore = [&](size_t end) {
    size_t begin = end;
    while (begin > 0 && end - begin < 9 && IsNameUnit(line[begin - 1])) --begin;
    return line.substr(begin, end - begin);
  };
  // The units a rule looks at (and "*", "+" and a backslash, which keep
  // the ranges few), passed over eight at a time.
  static constexpr UnitRange kMarked[] = {{u'\t', u'\t'}, {u'(', u'-'}, {u'[', u']'}};
  for (size_t i = 0; i < size; ++i) {
    i = FindInRanges(line, i, size, kMarked);
    if (i == size) break;
    const char16_t c = line[i];
    const bool blankBefore = i > 0 && blank(line[i - 1]);
    const bool blankAfter = i + 1 < size && blank(line[i + 1]);
    switch (c) {
      case u'\t':
        // A rule that keeps one blank writes it as one space.
        return true;
      case u',':
      case u']':
        if (tidy_ && blankBefore) return true;
        break;
      case u')':
        if (tidy_ && (blankBefore || brackets_)) return true;
        break;
      case u'[':
        if (tidy_ && blankAfter) return true;
        break;
      case u'(':
        if (!tidy_) break;
        if (blankAfter || brackets_) return true;
        // "f (x)" loses its blank, "if(x)" gets one.
        if (blankBefore && i > 1 && IsNameUnit(line[i - 2]) &&
            !KeepsBlankBeforeParenthesis(wordBefore(i - 1)))
          return true;
        if (i > 0 && IsNameUnit(line[i - 1]) && KeepsBlankBeforeParenthesis(wordBefore(i)))
          return true;
        break;
      case u'-': {
        if (!unaryMinus_ || !blankAfter) break;
        // A minus after a name, a number or a closing bracket is binary.
        size_t before = i;
        while (before > 0 && blank(line[before - 1])) --before;
        if (before == 0) return true;
        const char16_t previous = line[before - 1];
        if (previous == u')' || previous == u']') break;
        if (!IsNameUnit(previous) || LeadsOperand(wordBefore(before))) return true;
        break;
      }
      default:
        break;
    }
  }
  return false;
}

TextView HouseSpacing::Apply(TextView line, const Neighbours* neighbours) {
  if (neighbours == nullptr && !MayChange(line)) return line;
  const bool endsOpen = Read(line, tokens_);
  if (tokens_.empty()) return line;
  // The same tokens as written (the spacing changes blanks only).
  bool aligning = align_ && neighbours != nullptr;
  if (aligning) {
    FindAligned(*neighbours);
    aligning = aligned_.size() == tokens_.size();
  }
  // Room for the line and, where tokens keep their places, for the blanks
  // that put them there: no more than the written line is long.
  char16_t* out = out_.Room(line.size() + tokens_.size() + 1 +
                            (aligning ? neighbours->self.written.size() : 0));
  size_t size = 0;
  bool joined = false;  // a blank taken away between units that read as one token
  for (size_t k = 0; k < tokens_.size(); ++k) {
    const Token& token = tokens_[k];
    const TextView gap = line.substr(token.gap, token.begin - token.gap);
    const TextView text = line.substr(token.begin, token.end - token.begin);
    TextView put = gap;
    if (k > 0) {
      const Token& before = tokens_[k - 1];
      const TextView previous = line.substr(before.begin, before.end - before.begin);
      // Comments keep their distance; a bracket or comma in code rules the
      // blank beside it, whatever stands on its other side.
      const bool tidy = tidy_ && !token.comment && !before.comment;
      const bool isCode = !token.literal;
      const bool wasCode = !before.literal;
      if (tidy && isCode && text == u","sv) {
        put = {};
      } else if (tidy && wasCode && previous == u"("sv) {
        put = brackets_ && text != u")"sv ? u" "sv : TextView();
      } else if (tidy && isCode && text == u")"sv) {
        put = brackets_ && previous != u"("sv ? u" "sv : TextView();
      } else if (tidy && ((wasCode && previous == u"["sv) || (isCode && text == u"]"sv))) {
        put = {};
      } else if (unaryMinus_ && IsUnaryMinus(line, k - 1)) {
        // (Joined to a literal or comment too, as the window's rules join a
        // minus after "=", "(" or ",".)
        put = {};
      } else if (tidy && isCode && wasCode && text == u"("sv && IsNameUnit(previous.back())) {
        put = KeepsBlankBeforeParenthesis(previous) ? u" "sv : TextView();
      }
      // (A closing bracket the spacing would join keeps its column too.)
      const bool closer = isCode && (text == u")"sv || text == u"]"sv);
      if (aligning && aligned_[k] && (!put.empty() || closer) && target_[k] > size) {
        // The token keeps its place after the indentation.
        put = {};
        while (size < target_[k]) out[size++] = u' ';
      } else if (put.empty() && !gap.empty() && Joins(line[before.end - 1], text[0])) {
        joined = true;
      }
    }
    for (const char16_t unit : put) out[size++] = unit;
    for (const char16_t unit : text) out[size++] = unit;
  }
  if (joined) return line;
  // The blanks after the last token: a string's or foreign text's own, or
  // none.
  if (endsOpen || !tidy_) {
    for (size_t at = tokens_.back().end; at < line.size(); ++at) out[size++] = line[at];
  }
  return TextView(out, size);
}

}  // namespace kovrel
