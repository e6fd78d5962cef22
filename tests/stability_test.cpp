#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "test_support.h"

namespace kovrel {
namespace {

using test::FromUtf8;
using test::SharedState;
using test::ToUtf8;

Text ReadFixture(const std::string& name) {
  std::ifstream file(std::string(KOVREL_TEST_DATA) + "/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return FromUtf8(bytes.str());
}

Text Visible(TextView text) {
  Text out;
  for (char16_t unit : text) {
    if (unit > u' ') out.push_back(unit);
  }
  return out;
}

const FormatOptions kAllOptions[] = {
    {true, false, true}, {true, true, true}, {true, false, false}, {false, false, true}};

class StabilityTest : public testing::TestWithParam<const char*> {};

TEST_P(StabilityTest, FormattingTheOutputAgainChangesNothingAndKeepsEveryCharacter) {
  const Text input = ReadFixture(GetParam());
  ASSERT_FALSE(input.empty());
  FormatterState& state = SharedState();
  for (const FormatOptions& options : kAllOptions) {
    const Text once = state.Run(input, options, u"'", nullptr);
    const Text twice = state.Run(once, options, u"'", nullptr);
    EXPECT_EQ(ToUtf8(twice), ToUtf8(once)) << GetParam();

    const size_t block = once.rfind(u"\r\n\r\n//Code indented");
    ASSERT_NE(block, Text::npos);
    EXPECT_EQ(ToUtf8(Visible(TextView(once).substr(0, block))), ToUtf8(Visible(input)));
    for (int i = 0; i < state.OperatorPlaceholders.Count(); ++i) {
      EXPECT_EQ(once.find(state.OperatorPlaceholders.Get(i)), Text::npos);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, StabilityTest,
                         testing::Values("arena.j", "spells.vj", "orbs.zn"));

}  // namespace
}  // namespace kovrel
