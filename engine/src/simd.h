#pragma once

// The engine's vector steps, each named for what it finds and written twice:
// with SSE2, which every x86-64 has, and as a plain loop (namespace scalar)
// that a build without SSE2 uses and a test holds the SSE2 one to. A mask
// has bit k set for byte k (for units, bits 2k and 2k + 1 for unit k).

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kovrel::simd {

namespace scalar {

inline unsigned Mask(const char* p, auto&& test) {
  unsigned mask = 0;
  for (unsigned k = 0; k < 16; ++k) {
    if (test(static_cast<unsigned char>(p[k]))) mask |= 1U << k;
  }
  return mask;
}

// Sixteen bytes: those at 0x80 and above, or a NUL too.
inline unsigned NonAscii(const char* p) {
  return Mask(p, [](unsigned char c) { return c >= 0x80; });
}
inline unsigned NonAsciiOrNul(const char* p) {
  return Mask(p, [](unsigned char c) { return c >= 0x80 || c == 0; });
}
// The same for eight bytes.
inline unsigned NonAscii8(const char* p) {
  unsigned mask = 0;
  for (unsigned k = 0; k < 8; ++k) {
    if (static_cast<unsigned char>(p[k]) >= 0x80) mask |= 1U << k;
  }
  return mask;
}
// Sixteen bytes equal to c, or to either of two.
inline unsigned EqualTo(const char* p, char c) {
  return Mask(p, [c](unsigned char b) { return b == static_cast<unsigned char>(c); });
}
inline unsigned EqualToEither(const char* p, char a, char b) {
  return Mask(p, [a, b](unsigned char c) {
    return c == static_cast<unsigned char>(a) || c == static_cast<unsigned char>(b);
  });
}
// Sixteen bytes that are blanks: space, and tab to CR.
inline unsigned Blanks(const char* p) {
  return Mask(p, [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}
// Sixteen places where x and y hold the same byte, and it is none of the four.
inline unsigned SameAndNoneOf(const char* x, const char* y, const char (&stops)[4]) {
  unsigned mask = 0;
  for (unsigned k = 0; k < 16; ++k) {
    const bool stop = x[k] == stops[0] || x[k] == stops[1] || x[k] == stops[2] || x[k] == stops[3];
    if (x[k] == y[k] && !stop) mask |= 1U << k;
  }
  return mask;
}
// Sixteen bytes zero-extended to units; eight, from the first half.
inline void Widen16(const char* p, char16_t* out) {
  for (size_t k = 0; k < 16; ++k) out[k] = static_cast<unsigned char>(p[k]);
}
inline void Widen8(const char* p, char16_t* out) {
  for (size_t k = 0; k < 8; ++k) out[k] = static_cast<unsigned char>(p[k]);
}
// Whether eight units are all below 0x80.
inline bool AsciiUnits8(const char16_t* p) {
  for (size_t k = 0; k < 8; ++k) {
    if (p[k] >= 0x80) return false;
  }
  return true;
}
// Eight units below 0x80 as bytes.
inline void Narrow8(const char16_t* p, char* out) {
  for (size_t k = 0; k < 8; ++k) out[k] = static_cast<char>(p[k]);
}
// Eight units in one of the ranges, each with a low and a high unit.
template <class Range, size_t N>
unsigned UnitsInRanges(const char16_t* p, const Range (&ranges)[N]) {
  unsigned mask = 0;
  for (unsigned k = 0; k < 8; ++k) {
    for (const Range& range : ranges) {
      if (p[k] >= range.low && p[k] <= range.high) mask |= 3U << (2 * k);
    }
  }
  return mask;
}
// Sixteen units, each narrowed to a byte first (past 255 a unit reads as
// 255, past 32767 as 0), in one of the ranges, which lie within 1..254.
inline unsigned char Saturated(char16_t unit) {
  return unit > 32767 ? 0 : (unit > 255 ? 255 : static_cast<unsigned char>(unit));
}
template <class Range, size_t N>
unsigned NarrowedInRanges(const char16_t* p, const Range (&ranges)[N]) {
  unsigned mask = 0;
  for (unsigned k = 0; k < 16; ++k) {
    const unsigned char c = Saturated(p[k]);
    for (const Range& range : ranges) {
      if (c >= range.low && c <= range.high) mask |= 1U << k;
    }
  }
  return mask;
}

}  // namespace scalar

#if defined(__SSE2__)

namespace sse2 {

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline unsigned Bits(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }

inline unsigned NonAscii(const char* p) { return Bits(Load(p)); }
inline unsigned NonAscii8(const char* p) {
  return Bits(_mm_loadl_epi64(static_cast<const __m128i*>(static_cast<const void*>(p))));
}
inline unsigned NonAsciiOrNul(const char* p) {
  const __m128i chunk = Load(p);
  return Bits(_mm_or_si128(chunk, _mm_cmpeq_epi8(chunk, _mm_setzero_si128())));
}
inline unsigned EqualTo(const char* p, char c) {
  return Bits(_mm_cmpeq_epi8(Load(p), _mm_set1_epi8(c)));
}
inline unsigned EqualToEither(const char* p, char a, char b) {
  const __m128i chunk = Load(p);
  return Bits(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(a)),
                           _mm_cmpeq_epi8(chunk, _mm_set1_epi8(b))));
}
inline unsigned Blanks(const char* p) {
  // Tab to CR: the byte less tab, saturated past four, is zero.
  const __m128i chunk = Load(p);
  const __m128i control = _mm_subs_epu8(_mm_sub_epi8(chunk, _mm_set1_epi8('\t')), _mm_set1_epi8(4));
  return Bits(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(' ')),
                           _mm_cmpeq_epi8(control, _mm_setzero_si128())));
}
inline unsigned SameAndNoneOf(const char* x, const char* y, const char (&stops)[4]) {
  const __m128i a = Load(x);
  const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, _mm_set1_epi8(stops[0])),
                                                 _mm_cmpeq_epi8(a, _mm_set1_epi8(stops[1]))),
                                    _mm_or_si128(_mm_cmpeq_epi8(a, _mm_set1_epi8(stops[2])),
                                                 _mm_cmpeq_epi8(a, _mm_set1_epi8(stops[3]))));
  return Bits(_mm_andnot_si128(stop, _mm_cmpeq_epi8(a, Load(y))));
}
inline void Widen16(const char* p, char16_t* out) {
  const __m128i chunk = Load(p);
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(chunk, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(chunk, zero));
}
inline void Widen8(const char* p, char16_t* out) {
  const __m128i chunk = _mm_loadl_epi64(static_cast<const __m128i*>(static_cast<const void*>(p)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(chunk, _mm_setzero_si128()));
}
inline bool AsciiUnits8(const char16_t* p) {
  const __m128i high = _mm_and_si128(Load(p), _mm_set1_epi16(static_cast<short>(0xFF80)));
  return Bits(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF;
}
inline void Narrow8(const char16_t* p, char* out) {
  const __m128i units = Load(p);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(units, units));
}
template <class Range, size_t N>
unsigned UnitsInRanges(const char16_t* p, const Range (&ranges)[N]) {
  const __m128i units = Load(p);
  const __m128i zero = _mm_setzero_si128();
  __m128i hit = zero;
  for (const Range& range : ranges) {
    // units - low, saturated past the width, is zero inside the range.
    const __m128i offset = _mm_sub_epi16(units, _mm_set1_epi16(static_cast<short>(range.low)));
    const __m128i beyond =
        _mm_subs_epu16(offset, _mm_set1_epi16(static_cast<short>(range.high - range.low)));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi16(beyond, zero));
  }
  return Bits(hit);
}
template <class Range, size_t N>
unsigned NarrowedInRanges(const char16_t* p, const Range (&ranges)[N]) {
  const __m128i bytes = _mm_packus_epi16(Load(p), Load(p + 8));
  __m128i hit = _mm_setzero_si128();
  for (const Range& range : ranges) {
    // bytes - low, saturated past the width, is zero inside the range.
    const __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8(static_cast<char>(range.low)));
    const __m128i beyond =
        _mm_subs_epu8(offset, _mm_set1_epi8(static_cast<char>(range.high - range.low)));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(beyond, _mm_setzero_si128()));
  }
  return Bits(hit);
}

}  // namespace sse2

using namespace sse2;

#else

using namespace scalar;

#endif

// The index of the first clear bit of a sixteen-bit mask, 16 where all are set.
inline size_t FirstClear(unsigned mask) {
  return static_cast<size_t>(std::countr_one(mask & 0xFFFF));
}
// The index of the first set bit, 16 where none is.
inline size_t FirstSet(unsigned mask) {
  return mask == 0 ? 16 : static_cast<size_t>(std::countr_zero(mask));
}

}  // namespace kovrel::simd
