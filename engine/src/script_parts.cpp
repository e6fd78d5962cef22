#include "script_parts.h"

#include <string.h>

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "utf8.h"

namespace kovrel {

namespace {

// The first occurrence of word that begins before limit. The whole script
// is searched before it is cut, while one core works: sixteen places are
// tried at once for the word's first and last letter, and only where both
// stand is the rest compared (a word is a keyword of three letters or more).
size_t Find(std::string_view bytes, std::string_view word, size_t from, size_t limit) {
  const size_t end =
      std::min(bytes.size(), limit == std::string_view::npos ? limit : limit + word.size() - 1);
  if (from >= end) return std::string_view::npos;
#if defined(__SSE2__)
  const size_t last = word.size() - 1;
  const __m128i firstLetter = _mm_set1_epi8(word.front());
  const __m128i lastLetter = _mm_set1_epi8(word.back());
  for (; last >= 2 && from + last + 16 <= end; from += 16) {
    const char* at = bytes.data() + from;
    const __m128i begins =
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), firstLetter);
    const __m128i ends =
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + last)), lastLetter);
    for (auto both = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(begins, ends)));
         both != 0; both &= both - 1) {
      const auto k = static_cast<size_t>(std::countr_zero(both));
      if (std::memcmp(at + k + 1, word.data() + 1, last - 1) == 0) return from + k;
    }
  }
  if (from >= end) return std::string_view::npos;
#endif
  const void* at = ::memmem(bytes.data() + from, end - from, word.data(), word.size());
  return at ? static_cast<size_t>(static_cast<const char*>(at) - bytes.data())
            : std::string_view::npos;
}

bool IsLineBlank(char c) { return c == ' ' || c == '\t'; }

// Whether the word at starts a line (after blanks; afterLf: one that follows
// an LF) and is followed by a blank or the line end, and the line holds no
// "//".
bool StartsCleanLine(std::string_view bytes, size_t at, size_t wordSize, bool afterLf) {
  size_t begin = at;
  while (begin > 0 && IsLineBlank(bytes[begin - 1])) --begin;
  if (begin > 0 && bytes[begin - 1] != '\n' && (afterLf || bytes[begin - 1] != '\r')) return false;
  const size_t end = LineEnd(bytes, at);
  const size_t after = at + wordSize;
  if (after < end && !IsLineBlank(bytes[after])) return false;
  return bytes.substr(at, end - at).find("//") == std::string_view::npos;
}

// The start of the first line at or after from that begins with word, when
// the word stands before limit.
size_t NextLineWith(std::string_view bytes, std::string_view word, bool afterLf, size_t from,
                    size_t limit = std::string_view::npos) {
  for (size_t at = Find(bytes, word, from, limit); at != std::string_view::npos;
       at = Find(bytes, word, at + 1, limit)) {
    if (StartsCleanLine(bytes, at, word.size(), afterLf)) {
      while (at > 0 && IsLineBlank(bytes[at - 1])) --at;
      return at;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::vector<size_t> PartStarts(std::string_view bytes, bool zinc, bool afterLf,
                               const std::vector<size_t>& near) {
  // Libraries never nest. Plain JASS has none, and its functions and globals
  // blocks all stand at the top.
  std::vector<std::string_view> words = {"library"};
  if (!zinc && NextLineWith(bytes, "library", afterLf, 0) == std::string_view::npos)
    words = {"function", "globals"};
  std::vector<size_t> starts;
  for (const size_t from : near) {
    size_t best = std::string_view::npos;
    // Each word is looked for only before the best line found so far.
    for (std::string_view word : words)
      best = std::min(best, NextLineWith(bytes, word, afterLf, from, best));
    if (best != std::string_view::npos && best > 0) starts.push_back(best);
  }
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  return starts;
}

}  // namespace kovrel
