#pragma once

// Finding the next unit a pass must look at. Most units of a line are
// letters, digits and the like that no rule touches: eight of them are
// passed over at once.

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kovrel/text.h"
#include "simd.h"

namespace kovrel {

struct UnitRange {
  char16_t low;
  char16_t high;
};

// Whether unit lies in one of ranges.
template <size_t N>
inline bool InRanges(char16_t unit, const UnitRange (&ranges)[N]) {
  for (const UnitRange& range : ranges) {
    if (static_cast<char16_t>(unit - range.low) <= range.high - range.low) return true;
  }
  return false;
}

// The first position in [from, to) whose unit lies in one of ranges, or to.
template <size_t N>
inline size_t FindInRanges(TextView text, size_t from, size_t to, const UnitRange (&ranges)[N]) {
  size_t i = from;
  for (; i + 8 <= to; i += 8) {
    const unsigned mask = simd::UnitsInRanges(text.data() + i, ranges);
    if (mask != 0) return i + simd::FirstSet(mask) / 2;
  }
  for (; i < to; ++i) {
    if (InRanges(text[i], ranges)) return i;
  }
  return to;
}

// One bit for each unit of a line: set where the unit lies in a set of
// ranges. A pass that stops at many units of a short line finds each next
// stop from the bits instead of looking at the units again.
class UnitBits {
 public:
  // The bits as they stand until the next MarkUnits, for a walk that asks
  // often: a plain pointer, which the walk's own writes cannot be taken to
  // change.
  class View {
   public:
    explicit View(const std::uint64_t* words) : words_(words) {}
    // The first position in [from, to) whose bit is set, or to.
    size_t Next(size_t from, size_t to) const {
      if (from >= to) return to;
      size_t word = from / 64;
      std::uint64_t bits = words_[word] & (~std::uint64_t{0} << (from % 64));
      while (bits == 0) {
        if (++word * 64 >= to) return to;
        bits = words_[word];
      }
      const size_t at = word * 64 + static_cast<size_t>(std::countr_zero(bits));
      return at < to ? at : to;
    }

   private:
    const std::uint64_t* words_;
  };

  View view() const { return View(words_.data()); }

 private:
  template <class... Sets>
  friend void MarkUnits(TextView text, Sets... sets);

  // Words past the line's keep what an earlier line left: no walk reads them.
  void Clear(size_t units) {
    const size_t count = units / 64 + 1;
    if (words_.size() < count) words_.resize(count);
    std::fill_n(words_.data(), count, 0);
  }
  void Set(size_t at, std::uint64_t bits) { words_[at / 64] |= bits << (at % 64); }

  std::vector<std::uint64_t> words_;
};

// A set of ranges and the bits that MarkUnits sets for it. The ranges lie
// within 1..254: units are narrowed to bytes for the test, and one past 255
// reads as 0 or 255 there.
template <size_t N>
struct UnitSet {
  const UnitRange (&ranges)[N];
  UnitBits& bits;
};
// Spelled out for compilers that deduce no aggregate's arguments.
template <size_t N>
UnitSet(const UnitRange (&)[N], UnitBits&) -> UnitSet<N>;

namespace unit_ranges_detail {

template <size_t N>
constexpr bool Narrowable(const UnitRange (&ranges)[N]) {
  for (const UnitRange& range : ranges) {
    if (range.low < 1 || range.high > 254) return false;
  }
  return true;
}

}  // namespace unit_ranges_detail

// Sets the bits of every set for text, in one pass over its units.
template <class... Sets>
void MarkUnits(TextView text, Sets... sets) {
  using namespace unit_ranges_detail;
  assert((Narrowable(sets.ranges) && ...));
  const size_t n = text.size();
  (sets.bits.Clear(n), ...);
  auto mark = [&](size_t i, const char16_t* units) {
    (sets.bits.Set(i, simd::NarrowedInRanges(units, sets.ranges)), ...);
  };
  size_t i = 0;
  for (; i + 16 <= n; i += 16) mark(i, text.data() + i);
  if (i < n) {
    // The rest as a block too, filled with units no set holds.
    char16_t rest[16] = {};
    std::copy(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(), rest);
    mark(i, rest);
  }
}

}  // namespace kovrel
