#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kovrel {

// A sequence of UTF-16 code units, as the clipboard hands them over.
// Positions are 1-based; 0 means "not found".
using Text = std::u16string;
using TextView = std::u16string_view;

// Simple (one unit to one unit) Unicode upper case of a UTF-16 unit,
// independent of the locale, so that "if" stays "IF" under a Turkish locale.
char16_t UpperUnit(char16_t unit);

// True for the characters TrimText removes: U+0000 to U+0020.
inline bool IsBlankUnit(char16_t unit) { return unit <= u' '; }

Text TrimText(TextView text);
TextView TrimView(TextView text);
TextView TrimLeftView(TextView text);
TextView TrimRightView(TextView text);
bool IsBlank(TextView text);

Text AsciiLower(TextView text);
size_t FindText(TextView pattern, TextView text);
Text CopyText(TextView text, long long index, long long count);
Text ReplaceText(TextView text, TextView old, TextView replacement, bool all, bool ignoreCase);
Text StuffText(TextView text, long long start, long long length, TextView sub);

// Case-insensitive helpers with the same mapping as ReplaceText.
bool EqualsIgnoreCase(TextView a, TextView b);
int CompareIgnoreCase(TextView a, TextView b);
// 0-based index of the first case-insensitive occurrence of upperPattern
// (already upper-cased with UpperUnit) at or after from, or npos.
size_t FindIgnoreCase(TextView text, TextView upperPattern, size_t from = 0);

}  // namespace kovrel
