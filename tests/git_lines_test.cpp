// Formatting only what a change touches: the lines git shows as changed
// against a revision, or as staged.

#include "git_lines.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "cli_support.h"

namespace kovrel::test {
namespace {

TEST(GitLinesTest, AddedRangesComeFromTheHunkHeaders) {
  const struct {
    const char* diff;
    std::vector<LineRange> ranges;
  } cases[] = {
      {"@@ -3 +3 @@\n-a\n+b\n", {{3, 3}}},
      {"@@ -0,0 +1,4 @@\n+x\n", {{1, 4}}},
      {"@@ -5,2 +4,0 @@\n-a\n-b\n", {}},  // lines taken away only
      {"@@ -1 +1,2 @@ function f\n@@ -9 +10 @@\n", {{1, 2}, {10, 10}}},
      {"+@@ -1 +7 @@ a line that looks like a header\n", {}},
  };
  for (const auto& c : cases) {
    const std::vector<LineRange> ranges = cli::AddedRanges(c.diff);
    ASSERT_EQ(ranges.size(), c.ranges.size()) << c.diff;
    for (size_t k = 0; k < ranges.size(); ++k) {
      EXPECT_EQ(ranges[k].first, c.ranges[k].first) << c.diff;
      EXPECT_EQ(ranges[k].last, c.ranges[k].last) << c.diff;
    }
  }
}

class GitTree : public ScriptTree {
 protected:
  void SetUp() override {
    ScriptTree::SetUp();
    if (std::system("git --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "git is missing";
    Git("init -q");
    Git("config user.email kovrel@example.invalid");
    Git("config user.name Kovrel");
    Put("a.j", kUnformatted);
    Put("b.j", kUnformatted);
    Git("add a.j b.j");
    Git("commit -q -m start");
  }
  void Git(const std::string& args) {
    ASSERT_EQ(std::system(("git -C " + Quote(root) + " " + args + " > /dev/null").c_str()), 0)
        << args;
  }
  static constexpr const char* kUnformatted =
      "function f takes nothing returns nothing\ncall a(1,2)\ncall b(3,4)\nendfunction\n";
};

TEST_F(GitTree, OnlyTheChangedOrStagedLinesAreFormatted) {
  // a.j: line 3 changed and staged, then line 2 changed in the working tree.
  Put("a.j", "function f takes nothing returns nothing\ncall a(1,2)\ncall c(5,6)\nendfunction\n");
  Git("add a.j");
  Put("a.j", "function f takes nothing returns nothing\ncall z(1,2)\ncall c(5,6)\nendfunction\n");
  Put("new.j", "function g takes nothing returns nothing\ncall n(7,8)\nendfunction\n");
  const std::string a = Quote(root / "a.j");

  Result r = Run("--staged " + a);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "function f takes nothing returns nothing\ncall z(1,2)\n    call c(5, 6)\nendfunction\n");
  r = Run("--changed " + a);
  EXPECT_EQ(r.out,
            "function f takes nothing returns nothing\n    call z(1, 2)\n    call c(5, 6)\n"
            "endfunction\n");
  // Against the revision before: nothing changed in b.j.
  r = Run("--changed=HEAD --check " + Quote(root));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, (root / "a.j").string() + "\n" + (root / "new.j").string() + "\n");
  // Untracked, new.j is not staged.
  r = Run("--staged --check " + Quote(root));
  EXPECT_EQ(r.out, (root / "a.j").string() + "\n");

  r = Run("--changed=no-such-revision " + a);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Contains(r.err, "git: fatal:")) << r.err;
  for (const char* args : {"--changed=-p", "--staged --changed", "--staged --lines=2"}) {
    r = Run(std::string(args) + " " + a);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_TRUE(Contains(r.err, "Try 'kovrel-format --help'")) << args << r.err;
  }
  EXPECT_EQ(RunFormat("--staged", kUnformatted).status, 2);
}

TEST_F(ScriptTree, OutsideARepositoryGitSaysWhy) {
  if (std::system("git --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "git is missing";
  const Result r = Run("--changed " + Quote(Put("a.j", kScript)));
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Contains(r.err, "not a git repository")) << r.err;
}

}  // namespace
}  // namespace kovrel::test
