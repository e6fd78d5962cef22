#include <chrono>
#include <random>

#include "passes.h"

namespace kovrel {

namespace {

constexpr char16_t kAlphabet[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr const char16_t* kShieldedOperators[] = {u"==", u"//", u">=", u"<=", u"!=", u"/*",
                                                  u"*/", u"+=", u"-=", u"*=", u"/=", u"->"};

// Seeded once: seeding from the clock at every word could draw the same word
// again while the clock stands still.
std::mt19937& Generator() {
  static std::mt19937 generator = [] {
    std::random_device device;
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    std::seed_seq seed{device(), device(), static_cast<unsigned>(now),
                       static_cast<unsigned>(static_cast<unsigned long long>(now) >> 32)};
    return std::mt19937(seed);
  }();
  return generator;
}

const Text& PlaceholderOf(const FormatterState& state, TextView toCrypt) {
  return state.OperatorPlaceholders.Get(state.ShieldedOperators.IndexOf(toCrypt));
}

}  // namespace

Text MakeRandomWord(int n) {
  std::uniform_int_distribution<int> pick(0, 51);
  Text word;
  do {
    word.push_back(kAlphabet[pick(Generator())]);
  } while (static_cast<int>(word.size()) < n);
  return word;
}

void FillOperatorTables(FormatterState& state) {
  state.OperatorPlaceholders.Clear();
  while (state.OperatorPlaceholders.Count() < 20)
    state.OperatorPlaceholders.Add(MakeRandomWord(20));
  state.ShieldedOperators.Clear();
  for (const char16_t* op : kShieldedOperators) state.ShieldedOperators.Add(op);
}

Text CryptString(const FormatterState& state, TextView toCrypt, TextView aText) {
  return ReplaceText(aText, toCrypt, PlaceholderOf(state, toCrypt), true, false);
}

Text DecryptString(const FormatterState& state, TextView toCrypt, TextView aText) {
  Text restored(toCrypt);
  if (toCrypt != u"//") restored = u" " + restored + u" ";
  return ReplaceText(aText, PlaceholderOf(state, toCrypt), restored, true, false);
}

Text CryptLine(const FormatterState& state, TextView aline) {
  Text result(aline);
  for (const Text& op : state.ShieldedOperators.Items()) result = CryptString(state, op, result);
  return result;
}

Text DecryptLine(const FormatterState& state, TextView aline) {
  Text result(aline);
  for (const Text& op : state.ShieldedOperators.Items()) result = DecryptString(state, op, result);
  return result;
}

}  // namespace kovrel
