#include "utf8.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>

#include "simd.h"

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

namespace {

std::optional<Utf8Problem> FindInvalid(std::string_view bytes, bool surrogates) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  size_t i = 0;
  while (i < size) {
    if (i + 16 <= size && simd::NonAsciiOrNul(bytes.data() + i) == 0) {
      i += 16;
      continue;
    }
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
    if (cp < lead.min || cp > 0x10FFFF || (!surrogates && cp >= 0xD800 && cp <= 0xDFFF)) {
      return Utf8Problem{"invalid UTF-8", i};
    }
    i += static_cast<size_t>(lead.length);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Utf8Problem> FindInvalidUtf8(std::string_view bytes) {
  return FindInvalid(bytes, false);
}

std::optional<Utf8Problem> FindInvalidWtf8(std::string_view bytes) {
  return FindInvalid(bytes, true);
}

size_t WidenValidUtf8(std::string_view bytes, char16_t* target) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  // Scripts are mostly ASCII: widened sixteen bytes at a time, up to a byte
  // that is not.
  const char* at = bytes.data();
  size_t i = 0;
  size_t written = 0;
  while (i < size) {
    for (; i + 16 <= size && simd::NonAscii(at + i) == 0; i += 16, written += 16)
      simd::Widen16(at + i, target + written);
    // Most lines are ASCII to their end: the rest of such a line, shorter
    // than a block, is widened as one block that ends with it, over units
    // already written the same.
    if (written == i && i < size && size - i < 16 && size >= 8) {
      if (size >= 16) {
        if (simd::NonAscii(at + size - 16) == 0) {
          simd::Widen16(at + size - 16, target + size - 16);
          return size;
        }
      } else if (i == 0 && simd::NonAscii8(at) == 0 && simd::NonAscii8(at + size - 8) == 0) {
        simd::Widen8(at, target);
        simd::Widen8(at + size - 8, target + size - 8);
        return size;
      }
    }
    for (; i < size && data[i] < 0x80; ++i) target[written++] = data[i];
    if (i == size) break;
    const int length = LeadOf(data[i]).length;
    char32_t cp = CodePointAt(data, i, length);
    i += static_cast<size_t>(length);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      target[written++] = static_cast<char16_t>(0xD800 + (cp >> 10));
      target[written++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      target[written++] = static_cast<char16_t>(cp);
    }
  }
  return written;
}

void AppendValidUtf8(std::string_view bytes, Text& out) {
  // A code point takes no more UTF-16 units than UTF-8 bytes.
  const size_t base = out.size();
  out.resize(base + bytes.size());
  out.resize(base + WidenValidUtf8(bytes, out.data() + base));
}

namespace {

// wtf8: an unpaired surrogate is written as its three bytes, which no
// UTF-8 reader takes, but the engine's own decoding gives back.
template <bool wtf8>
size_t Encode(TextView text, char* target) {
  size_t i = 0;
  size_t written = 0;
  while (i < text.size()) {
    // Eight ASCII units at a time, narrowed in one go.
    for (; i + 8 <= text.size() && simd::AsciiUnits8(text.data() + i); i += 8, written += 8)
      simd::Narrow8(text.data() + i, target + written);
    // The rest of a line that is ASCII to its end, shorter than a block, as
    // one block that ends with it, over bytes already written the same.
    if (written == i && i < text.size() && text.size() - i < 8 && text.size() >= 8) {
      const size_t from = text.size() - 8;
      if (simd::AsciiUnits8(text.data() + from)) {
        simd::Narrow8(text.data() + from, target + from);
        return text.size();
      }
    }
    for (; i + 4 <= text.size() && Ascii4(text.data() + i); i += 4, written += 4) {
      for (size_t k = 0; k < 4; ++k) target[written + k] = static_cast<char>(text[i + k]);
    }
    for (; i < text.size() && text[i] < 0x80; ++i) target[written++] = static_cast<char>(text[i]);
    if (i == text.size()) break;
    char32_t cp = text[i++];
    if (cp >= 0xD800 && cp <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i++] - 0xDC00);
    } else if (!wtf8 && cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // a lone surrogate has no UTF-8 form
    }
    if (cp < 0x800) {
      target[written++] = static_cast<char>(0xC0 | (cp >> 6));
      target[written++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      target[written++] = static_cast<char>(0xE0 | (cp >> 12));
      target[written++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      target[written++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      target[written++] = static_cast<char>(0xF0 | (cp >> 18));
      target[written++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      target[written++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      target[written++] = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return written;
}

template <bool wtf8>
void Append(TextView text, std::string& out) {
  // A unit takes three bytes at most (a surrogate pair four, for two units).
  const size_t base = out.size();
  char16_t any = 0;
  for (char16_t unit : text) any |= unit;
  out.resize(base + (any < 0x80 ? 1 : 3) * text.size());
  out.resize(base + Encode<wtf8>(text, out.data() + base));
}

}  // namespace

size_t EncodeUtf8(TextView text, char* target) { return Encode<false>(text, target); }
size_t EncodeWtf8(TextView text, char* target) { return Encode<true>(text, target); }
void AppendUtf8(TextView text, std::string& out) { Append<false>(text, out); }
void AppendWtf8(TextView text, std::string& out) { Append<true>(text, out); }

size_t LineEnd(std::string_view bytes, size_t pos) {
  const size_t size = bytes.size();
  // Lines are short: one pass for both breaks, sixteen bytes at a time,
  // beats two calls to memchr.
  for (; pos + 16 <= size; pos += 16) {
    const unsigned breaks = simd::EqualToEither(bytes.data() + pos, '\n', '\r');
    if (breaks != 0) return pos + simd::FirstSet(breaks);
  }
  while (pos < size && bytes[pos] != '\n' && bytes[pos] != '\r') ++pos;
  return pos;
}

}  // namespace kovrel
