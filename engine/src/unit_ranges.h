#pragma once

// Finding the next unit a pass must look at. Most units of a line are
// letters, digits and the like that no rule touches; where SSE2 is there
// (every x86-64), eight of them are passed over at once.

#include <bit>
#include <cstddef>

#include "kovrel/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kovrel {

struct UnitRange {
  char16_t low;
  char16_t high;
};

// The first position in [from, to) whose unit lies in one of ranges, or to.
template <size_t N>
inline size_t FindInRanges(TextView text, size_t from, size_t to, const UnitRange (&ranges)[N]) {
  size_t i = from;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 8 <= to; i += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    __m128i hit = zero;
    for (const UnitRange& range : ranges) {
      // units - low, saturated past the width, is zero inside the range.
      const __m128i offset = _mm_sub_epi16(units, _mm_set1_epi16(static_cast<short>(range.low)));
      const __m128i beyond =
          _mm_subs_epu16(offset, _mm_set1_epi16(static_cast<short>(range.high - range.low)));
      hit = _mm_or_si128(hit, _mm_cmpeq_epi16(beyond, zero));
    }
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return i + static_cast<size_t>(std::countr_zero(mask) / 2);
  }
#endif
  for (; i < to; ++i) {
    const char16_t unit = text[i];
    for (const UnitRange& range : ranges) {
      if (static_cast<char16_t>(unit - range.low) <= range.high - range.low) return i;
    }
  }
  return to;
}

}  // namespace kovrel
