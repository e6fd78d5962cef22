// The line normaliser written as a sequence of whole-line rewriting steps,
// one per rule. The engine does the same in one pass; this slower form is
// kept as the oracle that the engine's output is compared with.

#include "reference_normaliser.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "lexer.h"
#include "operator_shielding.h"

namespace kovrel::test {

namespace {

// Which ASCII characters a line holds, so that an operator that cannot occur
// is not searched for.
class AsciiSet {
 public:
  void Add(char16_t unit) {
    if (unit < 64) {
      low_ |= std::uint64_t{1} << unit;
    } else if (unit < 128) {
      high_ |= std::uint64_t{1} << (unit - 64);
    }
  }
  bool Has(char16_t unit) const {
    if (unit < 64) return (low_ >> unit) & 1U;
    if (unit < 128) return (high_ >> (unit - 64)) & 1U;
    return false;
  }
  bool HasAll(TextView units) const {
    for (char16_t unit : units) {
      if (!Has(unit)) return false;
    }
    return true;
  }

 private:
  std::uint64_t low_ = 0;
  std::uint64_t high_ = 0;
};

// Writes src into dst with every occurrence of pattern replaced by
// replacement (left to right, never overlapping). Returns whether it found one.
bool ReplaceAllInto(TextView src, TextView pattern, TextView replacement, Text& dst) {
  size_t at = src.find(pattern);
  if (at == TextView::npos) return false;
  dst.clear();
  size_t from = 0;
  do {
    dst.append(src, from, at - from);
    dst.append(replacement);
    from = at + pattern.size();
    at = src.find(pattern, from);
  } while (at != TextView::npos);
  dst.append(src, from);
  return true;
}

// Two buffers that the steps write into in turn; kept between lines so that
// a line is not re-allocated at every step.
struct Buffers {
  Text current;
  Text next;
  std::vector<std::pair<size_t, size_t>> literals;

  void Replace(TextView pattern, TextView replacement) {
    if (ReplaceAllInto(current, pattern, replacement, next)) current.swap(next);
  }
};

thread_local Buffers buffers;

// Puts a space after the first `keep` units of every case-insensitive
// occurrence of upperPattern, keeping the letters as they are.
void OpenUp(Buffers& b, TextView upperPattern, size_t keep) {
  size_t at = FindIgnoreCase(b.current, upperPattern);
  if (at == TextView::npos) return;
  b.next.clear();
  size_t from = 0;
  do {
    b.next.append(b.current, from, at + keep - from);
    b.next.push_back(u' ');
    from = at + keep;
    at = FindIgnoreCase(b.current, upperPattern, at + upperPattern.size());
  } while (at != TextView::npos);
  b.next.append(b.current, from);
  b.current.swap(b.next);
}

// A line that already holds the literal marker or a placeholder word could
// not be told apart from one the normaliser made; it is left as it is.
bool HoldsReservedWord(TextView aline) {
  const ShieldingTables& tables = Shielding();
  if (aline.find(u'\u00A7') != TextView::npos) {
    Text upperMarker(tables.LiteralMarker);
    for (char16_t& unit : upperMarker) unit = UpperUnit(unit);
    if (FindIgnoreCase(aline, upperMarker) != TextView::npos) return true;
  }
  size_t letters = 0;
  bool longWord = false;
  for (char16_t unit : aline) {
    const bool letter = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
    letters = letter ? letters + 1 : 0;
    if (letters >= 20) {
      longWord = true;
      break;
    }
  }
  if (!longWord) return false;
  for (size_t i = 0; i < tables.ShieldedOperators.size(); ++i) {
    if (aline.find(tables.OperatorPlaceholders.Get(static_cast<int>(i))) != TextView::npos)
      return true;
  }
  return false;
}

bool IsWordUnit(char16_t c) {
  return c >= 0x80 || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
         (c >= u'0' && c <= u'9') || c == u'_' || c == u'.' || c == u'$';
}

bool IsTwoUnitOperator(TextView pair) {
  for (TextView op :
       {u"==", u"!=", u"<=", u">=", u"+=", u"-=", u"*=", u"/=", u"~=", u"->", u"++", u"?>"}) {
    if (pair == op) return true;
  }
  return false;
}

// The tokens of a line: names and numbers, operators of one or two units,
// and each literal or comment whole.
std::vector<Text> Tokens(TextView line) {
  std::vector<Text> tokens;
  ScanLine(line, LexState::Code, [&](SegmentKind kind, size_t begin, size_t end) {
    if (kind != SegmentKind::Code) {
      tokens.emplace_back(line.substr(begin, end - begin));
      return;
    }
    for (size_t i = begin; i < end;) {
      if (IsBlankUnit(line[i])) {
        ++i;
        continue;
      }
      size_t next = i + 1;
      if (IsWordUnit(line[i])) {
        while (next < end && IsWordUnit(line[next])) ++next;
      } else if (next < end && IsTwoUnitOperator(line.substr(i, 2))) {
        ++next;
      }
      tokens.emplace_back(line.substr(i, next - i));
      i = next;
    }
  });
  return tokens;
}

Text Rewritten(const FormatOptions& options, TextView aline);

}  // namespace

// The spacing never changes a code token: a line it would change keeps its
// own.
Text ReferenceNormalise(const FormatOptions& options, TextView aline) {
  Text result = Rewritten(options, aline);
  return Tokens(result) == Tokens(aline) ? result : Text(aline);
}

namespace {

Text Rewritten(const FormatOptions& options, TextView aline) {
  if (!options.FormatSpaces || HoldsReservedWord(aline)) return Text(aline);
  const ShieldingTables& tables = Shielding();
  Buffers& b = buffers;
  const TextView marker = tables.LiteralMarker;

  // Lift the literals and comments: each is swapped for the marker and comes
  // back byte for byte at the end.
  b.current.clear();
  b.literals.clear();
  ScanLine(aline, LexState::Code, [&](SegmentKind kind, size_t begin, size_t end) {
    if (kind != SegmentKind::Code) {
      b.current.append(marker);
      b.literals.emplace_back(begin, end);
    } else {
      b.current.append(aline.substr(begin, end - begin));
    }
  });
  AsciiSet present;
  for (char16_t unit : b.current) present.Add(unit);

  if (present.Has(u'(')) OpenUp(b, u"IF(", 2);
  if (present.Has(u')')) OpenUp(b, u")THEN", 1);

  std::uint32_t shielded = 0;
  for (int i = 0; i < static_cast<int>(tables.ShieldedOperators.size()); ++i) {
    const Text& op = tables.ShieldedOperators[static_cast<size_t>(i)];
    if (present.HasAll(op) &&
        ReplaceAllInto(b.current, op, tables.OperatorPlaceholders.Get(i), b.next)) {
      b.current.swap(b.next);
      shielded |= 1U << i;
    }
  }

  if (b.current.find(u"operator") == TextView::npos) {
    static constexpr std::pair<TextView, TextView> kSpaced[] = {
        {u"+", u" + "}, {u"-", u" - "}, {u"*", u" * "}, {u"/", u" / "},
        {u"=", u" = "}, {u",", u", "},  {u">", u" > "}, {u"<", u" < "}};
    for (const auto& [op, spaced] : kSpaced) {
      if (op == u"," && !options.IncludeComma) continue;
      if (present.Has(op[0])) b.Replace(op, spaced);
    }
  }
  if (options.IncludeBrackets) {
    if (present.Has(u'(')) b.Replace(u"(", u"( ");
    if (present.Has(u')')) b.Replace(u")", u" )");
  }

  for (int i = 0; i < static_cast<int>(tables.ShieldedOperators.size()); ++i) {
    if (!(shielded & (1U << i))) continue;
    const Text& op = tables.ShieldedOperators[static_cast<size_t>(i)];
    const Text restored = op == u"//" ? op : u" " + op + u" ";
    b.Replace(tables.OperatorPlaceholders.Get(i), restored);
  }

  b.current = CollapseSpaceRuns(b.current);

  if (present.Has(u'-')) {
    b.Replace(u"= - ", u"= -");
    b.Replace(u"( - ", u"( -");
    b.Replace(u", - ", u", -");
  }

  Text result;
  result.reserve(b.current.size() + aline.size());
  size_t from = 0;
  for (const auto& [begin, end] : b.literals) {
    const size_t at = b.current.find(marker, from);
    if (at == TextView::npos) break;
    result.append(b.current, from, at - from);
    result.append(aline.substr(begin, end - begin));
    from = at + marker.size();
  }
  result.append(b.current, from);
  return result;
}

}  // namespace

}  // namespace kovrel::test
