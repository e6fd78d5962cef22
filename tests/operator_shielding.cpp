/*
 * Swaps two-unit operators for random letter words and back, so that rules for single operators
 * cannot split them. CryptLine and DecryptLine walk the same operator table, and an operator's
 * index there picks its word from the sorted list. Both rely on the tables that Shielding() builds
 * once, on first use, since a word must mean the same operator in both directions.
 */
#include "operator_shielding.h"

#include <algorithm>
#include <chrono>
#include <random>

namespace kovrel::test {

namespace {

constexpr char16_t kAlphabet[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
// Order matters where operators overlap, because CryptLine replaces them in this sequence: == is
// taken before <=, and // before /=. There may be at most twenty, one for each placeholder.
constexpr const char16_t* kShieldedOperators[] = {u"==", u"//", u">=", u"<=", u"!=", u"/*",
                                                  u"*/", u"+=", u"-=", u"*=", u"/=", u"->"};

// Seeded once: seeding from the clock at every word could draw the same word
// again while the clock stands still.
std::mt19937& Generator() {
  static std::mt19937 generator = [] {
    std::random_device device;
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    // The clock count goes in as two halves because seed_seq keeps 32 bits of each value.
    std::seed_seq seed{device(), device(), static_cast<unsigned>(now),
                       static_cast<unsigned>(static_cast<unsigned long long>(now) >> 32)};
    return std::mt19937(seed);
  }();
  return generator;
}

// Expects one of the operators in the table; any other text would get a word that stands for none.
const Text& PlaceholderOf(TextView toCrypt) {
  const ShieldingTables& tables = Shielding();
  const auto at =
      std::find(tables.ShieldedOperators.begin(), tables.ShieldedOperators.end(), Text(toCrypt));
  return tables.OperatorPlaceholders.Get(static_cast<int>(at - tables.ShieldedOperators.begin()));
}

}  // namespace

int CompareIgnoreCase(TextView a, TextView b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const char16_t x = UpperUnit(a[i]);
    const char16_t y = UpperUnit(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

void SortedLineList::Add(Text text) {
  auto less = [](const Text& a, const Text& b) { return CompareIgnoreCase(a, b) < 0; };
  // lower_bound finds the first item not less than the text, so an equal one can only be there.
  auto at = std::lower_bound(items_.begin(), items_.end(), text, less);
  if (at != items_.end() && CompareIgnoreCase(*at, text) == 0) return;
  items_.insert(at, std::move(text));
}

const ShieldingTables& Shielding() {
  static const ShieldingTables tables = [] {
    // The loop below counts words held, not words drawn, because Add drops a duplicate.
    ShieldingTables t;
    while (t.OperatorPlaceholders.Count() < 20) t.OperatorPlaceholders.Add(MakeRandomWord(20));
    for (const char16_t* op : kShieldedOperators) t.ShieldedOperators.emplace_back(op);
    t.LiteralMarker = u"SDEW\u00A7NJ08DFHUIEIRHD65765FGUISEHFUIO";
    return t;
  }();
  return tables;
}

Text MakeRandomWord(int n) {
  // Both bounds are inclusive: 0 to 51 covers the 52 letters and leaves out the closing null.
  std::uniform_int_distribution<int> pick(0, 51);
  Text word;
  do {
    word.push_back(kAlphabet[pick(Generator())]);
  } while (static_cast<int>(word.size()) < n);
  return word;
}

Text CryptString(TextView toCrypt, TextView aText) {
  return ReplaceText(aText, toCrypt, PlaceholderOf(toCrypt), true, false);
}

Text DecryptString(TextView toCrypt, TextView aText) {
  Text restored(toCrypt);
  // The spaces are added even where the line had some, so "a == b" comes back with two on each
  // side until CollapseSpaceRuns reduces them.
  if (toCrypt != u"//") restored = u" " + restored + u" ";
  return ReplaceText(aText, PlaceholderOf(toCrypt), restored, true, false);
}

Text CryptLine(TextView aline) {
  Text result(aline);
  for (const Text& op : Shielding().ShieldedOperators) result = CryptString(op, result);
  return result;
}

Text DecryptLine(TextView aline) {
  Text result(aline);
  for (const Text& op : Shielding().ShieldedOperators) result = DecryptString(op, result);
  return result;
}

Text CollapseSpaceRuns(TextView text) {
  Text result;
  bool afterSpace = false;
  for (char16_t unit : text) {
    if (unit == u' ' && afterSpace) continue;
    afterSpace = unit == u' ';
    result.push_back(unit);
  }
  return result;
}

}  // namespace kovrel::test
