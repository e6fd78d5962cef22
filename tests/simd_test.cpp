// The SSE2 steps and their plain twins give the same answers on random
// bytes and units drawn to hit every edge the steps test for.

#include "simd.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

#include "unit_ranges.h"

namespace kovrel {
namespace {

#if defined(__SSE2__)

TEST(SimdTest, EveryStepAgreesWithItsPlainTwin) {
  namespace vec = simd::sse2;
  namespace plain = simd::scalar;
  // The seed is fixed, so a failing round comes back with the same data on the next run.
  std::mt19937 random(20261217);
  // Bytes and units near every border the steps look at.
  const unsigned char kBytes[] = {0,   1,       8,    '\t', '\n', '\v', '\f', '\r',
                                  14,  ' ' - 1, ' ',  '"',  '\'', '/',  '<',  'a',
                                  'z', 0x7F,    0x80, 0xC3, 0xFE, 0xFF};
  // SSE2 compares 16-bit lanes as signed numbers, so 0x7FFF and 0x8000, neighbours as units, lie
  // at opposite ends for it.
  const char16_t kUnits[] = {0,    1,     ' ',    'a',    0x7F,   0x80,  0xFE,
                             0xFF, 0x100, 0x7FFF, 0x8000, 0xD800, 0xFFFF};
  // These ranges end at 0xFE or below, and both UnitsInRanges and NarrowedInRanges are tried on
  // them. kWide goes beyond a byte and is given to UnitsInRanges alone.
  constexpr UnitRange kRanges[] = {{u'\t', u'\r'}, {u'"', u'"'}, {u'a', u'z'}, {0xFE, 0xFE}};
  constexpr UnitRange kWide[] = {{0x80, 0x7FFF}, {0xFFFF, 0xFFFF}};
  const char kStops[4] = {'"', '<', '\'', '/'};
  for (int round = 0; round < 20000; ++round) {
    std::array<char, 16> x{};
    std::array<char, 16> y{};
    std::array<char16_t, 16> units{};
    // With 22 byte values to draw from, two independent blocks would almost never agree in many
    // places. In even rounds y therefore copies x about seven times in eight, which leaves both
    // long equal runs and single differences for SameAndNoneOf.
    const bool same = round % 2 == 0;  // y mostly equal to x
    for (size_t k = 0; k < 16; ++k) {
      x[k] = static_cast<char>(kBytes[random() % std::size(kBytes)]);
      y[k] = same && random() % 8 != 0 ? x[k]
                                       : static_cast<char>(kBytes[random() % std::size(kBytes)]);
      units[k] = kUnits[random() % std::size(kUnits)];
    }
    const char* p = x.data();
    // ASSERT ends the test at the first disagreement, where EXPECT could repeat it for thousands
    // of rounds.
    ASSERT_EQ(vec::NonAscii(p), plain::NonAscii(p));
    ASSERT_EQ(vec::NonAscii8(p), plain::NonAscii8(p));
    ASSERT_EQ(vec::NonAsciiOrNul(p), plain::NonAsciiOrNul(p));
    ASSERT_EQ(vec::EqualTo(p, '"'), plain::EqualTo(p, '"'));
    // Where char is signed this value is negative, so a step that widened one side differently
    // from the other would miss the byte 0xFF.
    ASSERT_EQ(vec::EqualTo(p, '\xFF'), plain::EqualTo(p, '\xFF'));
    ASSERT_EQ(vec::EqualToEither(p, '\n', '\r'), plain::EqualToEither(p, '\n', '\r'));
    ASSERT_EQ(vec::Blanks(p), plain::Blanks(p));
    ASSERT_EQ(vec::SameAndNoneOf(p, y.data(), kStops), plain::SameAndNoneOf(p, y.data(), kStops));
    ASSERT_EQ(vec::UnitsInRanges(units.data(), kRanges),
              plain::UnitsInRanges(units.data(), kRanges));
    ASSERT_EQ(vec::UnitsInRanges(units.data(), kWide), plain::UnitsInRanges(units.data(), kWide));
    ASSERT_EQ(vec::NarrowedInRanges(units.data(), kRanges),
              plain::NarrowedInRanges(units.data(), kRanges));
    ASSERT_EQ(vec::AsciiUnits8(units.data()), plain::AsciiUnits8(units.data()));

    std::array<char16_t, 16> wide[2]{};
    vec::Widen16(p, wide[0].data());
    plain::Widen16(p, wide[1].data());
    ASSERT_EQ(wide[0], wide[1]);
    // Cleared between the two steps: a unit that Widen8 failed to write would otherwise still hold
    // the right value from Widen16, and the comparison would not notice.
    wide[0] = wide[1] = {};
    vec::Widen8(p, wide[0].data());
    plain::Widen8(p, wide[1].data());
    ASSERT_EQ(wide[0], wide[1]);
    std::array<char16_t, 8> ascii{};
    // Narrow8 is compared on ASCII units alone, so the mask brings the drawn units into range:
    // 0xD800 becomes 0 and 0xFF becomes 0x7F.
    for (size_t k = 0; k < 8; ++k) ascii[k] = static_cast<char16_t>(units[k] & 0x7F);
    std::array<char, 8> narrow[2]{};
    vec::Narrow8(ascii.data(), narrow[0].data());
    plain::Narrow8(ascii.data(), narrow[1].data());
    ASSERT_EQ(narrow[0], narrow[1]);
  }
}

#else

TEST(SimdTest, EveryStepAgreesWithItsPlainTwin) {
  // Skipping keeps the test's name in the results of such a build, with the reason beside it.
  GTEST_SKIP() << "this build has the plain steps only";
}

#endif

}  // namespace
}  // namespace kovrel
