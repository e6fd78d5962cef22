#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kovrel {

// A sequence of UTF-16 code units, as the clipboard hands them over.
// Positions are 1-based; 0 means "not found".
using Text = std::u16string;
using TextView = std::u16string_view;

char16_t UpperNonAscii(char16_t unit);

// Simple (one unit to one unit) Unicode upper case of a UTF-16 unit,
// independent of the locale, so that "if" stays "IF" under a Turkish locale.
inline char16_t UpperUnit(char16_t unit) {
  if (unit < 0x80) {
    return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - 32) : unit;
  }
  return UpperNonAscii(unit);
}

// The blanks the formatter moves and removes: space, tab, LF and CR. Every
// other control character, VT and FF too, stays where it stands: JASS's
// checkers take most of them for code, and VT and FF may be comment text.
inline bool IsBlankUnit(char16_t unit) {
  // One bit for each, so that a letter costs one comparison.
  return unit <= u' ' && ((std::uint64_t{0x100002600} >> unit) & 1) != 0;
}

inline TextView TrimLeftView(TextView text) {
  size_t first = 0;
  while (first < text.size() && IsBlankUnit(text[first])) ++first;
  return text.substr(first);
}

inline TextView TrimRightView(TextView text) {
  size_t end = text.size();
  while (end > 0 && IsBlankUnit(text[end - 1])) --end;
  return text.substr(0, end);
}

inline TextView TrimView(TextView text) { return TrimRightView(TrimLeftView(text)); }

// Whether a and b hold the same units, compared as bytes: the units' own
// comparison (a view's ==) goes one unit at a time.
inline bool SameUnits(TextView a, TextView b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

// Whether text holds upperPattern (already upper-cased) at position at,
// compared as ReplaceText ignoring case compares.
inline bool MatchesIgnoreCase(TextView text, size_t at, TextView upperPattern) {
  if (at > text.size() || upperPattern.size() > text.size() - at) return false;
  for (size_t k = 0; k < upperPattern.size(); ++k) {
    if (UpperUnit(text[at + k]) != upperPattern[k]) return false;
  }
  return true;
}

bool IsBlank(TextView text);

Text AsciiLower(TextView text);
Text ReplaceText(TextView text, TextView old, TextView replacement, bool all, bool ignoreCase);

// Case-insensitive helpers with the same mapping as ReplaceText.
bool EqualsIgnoreCase(TextView a, TextView b);
// 0-based index of the first case-insensitive occurrence of upperPattern
// (already upper-cased with UpperUnit) at or after from, or npos.
size_t FindIgnoreCase(TextView text, TextView upperPattern, size_t from = 0);

}  // namespace kovrel
