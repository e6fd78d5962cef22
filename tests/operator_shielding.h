#pragma once

// The rule-by-rule form of the normaliser swaps the two-character operators
// of a line for placeholder words before it spaces the line, and a string
// literal for a marker word. The engine does without them; they serve the
// reference normaliser that the engine is compared with.

#include <vector>

#include "kovrel/text.h"

namespace kovrel::test {

int CompareIgnoreCase(TextView a, TextView b);

// Kept in ascending order ignoring letter case; a Text equal to one already
// held (ignoring case) is not added.
class SortedLineList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  const Text& Get(int i) const { return items_[static_cast<size_t>(i)]; }
  void Add(Text text);

 private:
  std::vector<Text> items_;
};

struct ShieldingTables {
  // Twenty words of twenty letters, drawn once; the operator at index i of
  // ShieldedOperators is represented by the placeholder at index i.
  SortedLineList OperatorPlaceholders;
  std::vector<Text> ShieldedOperators;
  // Takes the place of a lifted literal; holds no character a rule touches.
  Text LiteralMarker;
};
const ShieldingTables& Shielding();

Text MakeRandomWord(int n);
Text CryptString(TextView toCrypt, TextView aText);
Text DecryptString(TextView toCrypt, TextView aText);
Text CryptLine(TextView aline);
Text DecryptLine(TextView aline);

// Every run of two or more spaces reduced to one; tabs are left alone.
Text CollapseSpaceRuns(TextView text);

}  // namespace kovrel::test
