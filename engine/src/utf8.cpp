#include "utf8.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kovrel {

namespace {

// The length of the sequence a lead byte starts and its smallest code point;
// 0 for a byte that cannot lead.
struct Lead {
  int length;
  char32_t min;
};

Lead LeadOf(unsigned char byte) {
  if (byte < 0x80) return {1, 0};
  if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80};
  if (byte >= 0xE0 && byte <= 0xEF) return {3, 0x800};
  if (byte >= 0xF0 && byte <= 0xF4) return {4, 0x10000};
  return {0, 0};
}

constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};

// Decodes the sequence at i of valid UTF-8.
char32_t CodePointAt(const unsigned char* data, size_t i, int length) {
  char32_t cp = data[i] & kLeadMask[length];
  for (int k = 1; k < length; ++k) cp = (cp << 6) | (data[i + static_cast<size_t>(k)] & 0x3F);
  return cp;
}

void AppendCodePoint(char32_t cp, Text& out) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

// Eight bytes at a time: whether all of them are ASCII other than NUL.
inline bool PlainAscii8(const unsigned char* data) {
  std::uint64_t word;
  std::memcpy(&word, data, sizeof word);
  constexpr std::uint64_t kLow = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  const bool zeroByte = ((word - kLow) & ~word & kHigh) != 0;
  return (word & kHigh) == 0 && !zeroByte;
}

// Four UTF-16 units at a time: whether all of them are ASCII.
inline bool Ascii4(const char16_t* units) {
  std::uint64_t word;
  std::memcpy(&word, units, sizeof word);
  return (word & 0xFF80FF80FF80FF80ULL) == 0;
}

}  // namespace

std::optional<Utf8Problem> FindInvalidUtf8(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  size_t i = 0;
  while (i < size) {
#if defined(__SSE2__)
    if (i + 16 <= size) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      const __m128i nul = _mm_cmpeq_epi8(chunk, _mm_setzero_si128());
      if (_mm_movemask_epi8(_mm_or_si128(chunk, nul)) == 0) {
        i += 16;
        continue;
      }
    }
#endif
    if (i + 8 <= size && PlainAscii8(data + i)) {
      i += 8;
      continue;
    }
    if (data[i] < 0x80) {
      if (data[i] == 0) return Utf8Problem{"NUL character", i};
      ++i;
      continue;
    }
    const Lead lead = LeadOf(data[i]);
    if (lead.length == 0 || size - i < static_cast<size_t>(lead.length)) {
      return Utf8Problem{"invalid UTF-8", i};
    }
    for (int k = 1; k < lead.length; ++k) {
      if ((data[i + static_cast<size_t>(k)] & 0xC0) != 0x80) return Utf8Problem{"invalid UTF-8", i};
    }
    const char32_t cp = CodePointAt(data, i, lead.length);
    if (cp < lead.min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return Utf8Problem{"invalid UTF-8", i};
    }
    i += static_cast<size_t>(lead.length);
  }
  return std::nullopt;
}

void AppendValidUtf8(std::string_view bytes, Text& out) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  // Scripts are mostly ASCII: widen straight into place up to the first
  // byte that is not, sixteen at a time where SSE2 is there.
  const size_t base = out.size();
  out.resize(base + size);
  char16_t* target = out.data() + base;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= size; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    if (_mm_movemask_epi8(chunk) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), _mm_unpacklo_epi8(chunk, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i + 8), _mm_unpackhi_epi8(chunk, zero));
  }
#endif
  for (; i + 8 <= size && PlainAscii8(data + i); i += 8) {
    for (size_t k = 0; k < 8; ++k) target[i + k] = data[i + k];
  }
  while (i < size && data[i] < 0x80) {
    target[i] = data[i];
    ++i;
  }
  out.resize(base + i);
  while (i < size) {
    // Runs of ASCII are widened in one go.
    if (data[i] < 0x80) {
      char16_t chunk[256];
      size_t k = 0;
      while (i < size && data[i] < 0x80 && k < std::size(chunk)) chunk[k++] = data[i++];
      out.append(chunk, k);
      continue;
    }
    const int length = LeadOf(data[i]).length;
    AppendCodePoint(CodePointAt(data, i, length), out);
    i += static_cast<size_t>(length);
  }
}

void AppendUtf8(TextView text, std::string& out) {
  char16_t any = 0;
  for (char16_t unit : text) any |= unit;
  if (any < 0x80) {
    const size_t base = out.size();
    out.resize(base + text.size());
    char* target = out.data() + base;
    for (size_t i = 0; i < text.size(); ++i) target[i] = static_cast<char>(text[i]);
    return;
  }
  const size_t base = out.size();
  out.resize(base + text.size());
  char* target = out.data() + base;
  size_t i = 0;
  for (; i + 4 <= text.size() && Ascii4(text.data() + i); i += 4) {
    for (size_t k = 0; k < 4; ++k) target[i + k] = static_cast<char>(text[i + k]);
  }
  while (i < text.size() && text[i] < 0x80) {
    target[i] = static_cast<char>(text[i]);
    ++i;
  }
  out.resize(base + i);
  while (i < text.size()) {
    if (text[i] < 0x80) {
      char chunk[256];
      size_t k = 0;
      while (i < text.size() && text[i] < 0x80 && k < std::size(chunk))
        chunk[k++] = static_cast<char>(text[i++]);
      out.append(chunk, k);
      continue;
    }
    char32_t cp = text[i++];
    if (cp >= 0xD800 && cp <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i++] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // a lone surrogate has no UTF-8 form
    }
    if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
}

size_t LineEnd(std::string_view bytes, size_t pos) {
  const size_t size = bytes.size();
#if defined(__SSE2__)
  // Lines are short: one pass for both breaks, sixteen bytes at a time,
  // beats two calls to memchr.
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; pos + 16 <= size; pos += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + pos));
    const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(chunk, lf), _mm_cmpeq_epi8(chunk, cr));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(breaks));
    if (mask != 0) return pos + static_cast<size_t>(std::countr_zero(mask));
  }
#endif
  while (pos < size && bytes[pos] != '\n' && bytes[pos] != '\r') ++pos;
  return pos;
}

}  // namespace kovrel
