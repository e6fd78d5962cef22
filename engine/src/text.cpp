#include "kovrel/text.h"

#include <algorithm>

#include "unit_ranges.h"

namespace kovrel {

namespace {

#include "upper_table.inc"

}  // namespace

char16_t UpperNonAscii(char16_t unit) {
  // The table holds ICU's simple upper case: a unit whose upper case lies
  // past U+FFFF, and a lone surrogate, map to themselves.
  const unsigned block = kUpperBlock[unit >> 8];
  return static_cast<char16_t>(unit + kUpperDelta[block][unit & 0xFF]);
}

bool IsBlank(TextView text) {
  // Most lines end in a unit that is not blank.
  return text.empty() ||
         (IsBlankUnit(text.back()) && std::all_of(text.begin(), text.end(), IsBlankUnit));
}

Text AsciiLower(TextView text) {
  Text result(text);
  for (char16_t& unit : result) {
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit + 32);
  }
  return result;
}

size_t FindIgnoreCase(TextView text, TextView upperPattern, size_t from) {
  if (upperPattern.empty() || upperPattern.size() > text.size()) return TextView::npos;
  const char16_t head = upperPattern[0];
  // The ASCII units that upper-case to head; other units are asked only
  // when they are not ASCII.
  const bool letter = head >= u'A' && head <= u'Z';
  const char16_t lowerHead = letter ? static_cast<char16_t>(head + 32) : head;
  const size_t last = text.size() - upperPattern.size();
  // Only head, its lower case and units past ASCII can upper-case to head:
  // the others are passed over eight at a time.
  const UnitRange heads[] = {{head, head}, {lowerHead, lowerHead}, {0x80, 0xFFFF}};
  for (size_t i = from; (i = FindInRanges(text, i, last + 1, heads)) <= last; ++i) {
    const char16_t unit = text[i];
    if (unit != head && unit != lowerHead && (unit < 0x80 || UpperNonAscii(unit) != head)) continue;
    size_t k = 1;
    while (k < upperPattern.size() && UpperUnit(text[i + k]) == upperPattern[k]) ++k;
    if (k == upperPattern.size()) return i;
  }
  return TextView::npos;
}

Text ReplaceText(TextView text, TextView old, TextView replacement, bool all, bool ignoreCase) {
  Text upperOld;
  if (ignoreCase) {
    upperOld.resize(old.size());
    std::transform(old.begin(), old.end(), upperOld.begin(), UpperUnit);
  }
  auto find = [&](size_t from) {
    return ignoreCase ? FindIgnoreCase(text, upperOld, from) : text.find(old, from);
  };
  Text result;
  result.reserve(text.size());
  size_t from = 0;
  if (!old.empty()) {
    for (size_t at = find(0); at != TextView::npos; at = find(from)) {
      result.append(text, from, at - from);
      result.append(replacement);
      from = at + old.size();
      if (!all) break;
    }
  }
  result.append(text, from);
  return result;
}

bool EqualsIgnoreCase(TextView a, TextView b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && UpperUnit(a[i]) != UpperUnit(b[i])) return false;
  }
  return true;
}

}  // namespace kovrel
