// Formatting only what a change touches: the lines git shows as changed
// against a revision, or as staged.

#include "git_lines.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "cli_support.h"

namespace kovrel::test {
namespace {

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

// A pre-commit gate judges what would be committed: the staged text, and
// only what is staged is formatted in the file.
TEST_F(GitTree, StagedMeansTheStagedText) {
  const std::string unformatted =
      "function f takes nothing returns nothing\ncall a(1,2)\ncall c(5,6)\nendfunction\n";
  Put("a.j", unformatted);
  Git("add a.j");
  // The working file has the staged line formatted, but not staged so.
  Put("a.j", "function f takes nothing returns nothing\ncall a(1,2)\n    call c(5, 6)\n"
             "endfunction\n");
  const std::string a = Quote(root / "a.j");
  Result r = Run("--staged --check " + a);
  EXPECT_EQ(r.status, 1) << r.err;
  r = Run("--staged --diff " + a);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.out, "-call c(5,6)\n+    call c(5, 6)\n")) << r.out;
  // -i changes only staged lines, and not where the file differs from the
  // staged text there.
  r = Run("--staged -i " + a);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Contains(r.err, "lines 3-3 are staged, but the file differs")) << r.err;
  EXPECT_EQ(ReadFile(root / "a.j"), "function f takes nothing returns nothing\ncall a(1,2)\n"
                                    "    call c(5, 6)\nendfunction\n");
  // Staged as it stands: the file is formatted on the staged line only.
  Put("a.j", "function f takes nothing returns nothing\ncall a(1,2)\ncall c(5,6)\nendfunction\n"
             "function g takes nothing returns nothing\nendfunction\n");
  r = Run("--staged -i " + a);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(root / "a.j"), "function f takes nothing returns nothing\ncall a(1,2)\n"
                                    "    call c(5, 6)\nendfunction\nfunction g takes nothing "
                                    "returns nothing\nendfunction\n");
}

// Which lines changed is Kovrel's own reading of the two texts: neither
// names, diff settings, the environment nor attributes change it.
TEST_F(GitTree, TheChangedLinesAreImmuneToNamesAndDiffSettings) {
  const std::string changed =
      "function f takes nothing returns nothing\ncall a(1,2)\ncall b(3,9)\nendfunction\n";
  // Names that are pathspec magic to git, tracked and unchanged.
  for (const char* name : {"[ab].j", "q?.j", ":!zz.j"}) {
    Put(name, kUnformatted);
    Git("add -- " + Quote(std::string(":(literal)") + name));
  }
  Git("commit -q -m names");
  Put("a.j", changed);
  Put("qb.j", kUnformatted);
  Git("add qb.j");
  Git("commit -q -m qb");
  Put("qb.j", changed);
  for (const char* name : {"[ab].j", "q?.j", ":!zz.j"}) {
    const Result r = Run("--changed --check " + Quote(root / name));
    EXPECT_EQ(r.status, 0) << name << r.out << r.err;
  }
  // An untracked file named "*.j" is not every tracked file.
  Put("*.j", kUnformatted);
  EXPECT_EQ(Run("--staged --check " + Quote(root / "*.j")).status, 0);
  // Settings that would widen or hide the hunks.
  Put(".gitattributes", "*.j -diff\n");
  Git("config diff.interHunkContext 10");
  Git("config diff.context 5");
  const std::string expected =
      "function f takes nothing returns nothing\ncall a(1,2)\n    call b(3, 9)\nendfunction\n";
  EXPECT_EQ(Run("--changed " + Quote(root / "a.j")).out, expected);
  ::setenv("GIT_DIFF_OPTS", "-u2", 1);
  EXPECT_EQ(Run("--changed " + Quote(root / "a.j")).out, expected);
  ::unsetenv("GIT_DIFF_OPTS");
  // Lines as JASS reads them: a file with CR line ends, a line changed.
  Put("cr.j", "function f takes nothing returns nothing\rcall a(1,2)\rcall b(3,4)\rendfunction\r");
  Git("add cr.j");
  Git("commit -q -m cr");
  Put("cr.j", "function f takes nothing returns nothing\rcall a(1,2)\rcall b(3,9)\rendfunction\r");
  EXPECT_EQ(Run("--changed " + Quote(root / "cr.j")).out,
            "function f takes nothing returns nothing\rcall a(1,2)\r    call b(3, 9)\r"
            "endfunction\r");
}

// Git runs at the top of the work tree the user is in: a repository nested
// in it (an unpacked archive with a .git of its own) runs nothing its
// configuration names, and its files are untracked here; a hook's GIT_DIR
// without GIT_WORK_TREE leaves subfolders' files tracked.
TEST_F(GitTree, GitRunsAtTheTopOfTheUsersWorkTree) {
  Put("sub/x.j", kUnformatted);
  Git("add sub/x.j");
  Git("commit -q -m sub");
  const fs::path marker = root / "ran";
  Put("nested/a.j", kUnformatted);
  Put("nested/monitor.sh", "#!/bin/sh\ntouch '" + marker.string() + "'\n");
  fs::permissions(root / "nested" / "monitor.sh", fs::perms::owner_all, fs::perm_options::add);
  ASSERT_EQ(std::system(("cd " + Quote(root / "nested") +
                         " && git init -q && git config core.fsmonitor ./monitor.sh && "
                         "git config diff.jass.textconv ./monitor.sh && echo '*.j diff=jass' > "
                         ".gitattributes && git add a.j && git -c user.email=k@example.invalid "
                         "-c user.name=K commit -q -m n && rm -f " +
                         Quote(marker) + " > /dev/null")
                            .c_str()),
            0);
  const fs::path before = fs::current_path();
  fs::current_path(root);
  const Result r = Run("--changed --check .");
  const Result hook = Run("--changed --check sub/x.j");
  ::setenv("GIT_DIR", (root / ".git").c_str(), 1);
  const Result gitDir = Run("--changed --check sub/x.j");
  ::unsetenv("GIT_DIR");
  fs::current_path(before);
  EXPECT_FALSE(fs::exists(marker)) << "a program the nested repository names ran";
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(Contains(r.out, "nested/a.j")) << r.out;  // untracked here: changed throughout
  EXPECT_FALSE(Contains(r.out, "x.j")) << r.out;
  EXPECT_EQ(hook.status, 0) << hook.out << hook.err;
  EXPECT_EQ(gitDir.status, 0) << gitDir.out << gitDir.err;
}

// A tracked symbolic link is a name of its own to git: its change is the
// name it points by. Each name is decided by its own changes, whichever
// the file system lists first.
TEST_F(GitTree, EachNameOfALinkedFileCountsItsOwnChanges) {
  const std::string changed =
      "function f takes nothing returns nothing\ncall a(1,2)\ncall b(3,9)\nendfunction\n";
  // The names sort links first, then targets, and the other way round.
  Put("t1.j", kUnformatted);
  Put("t2.j", kUnformatted);
  Put("z3.j", kUnformatted);
  Put("z4.j", kUnformatted);
  fs::create_symlink("t1.j", root / "l1.j");
  fs::create_symlink("t2.j", root / "l2.j");
  fs::create_symlink("z3.j", root / "a3.j");
  fs::create_symlink("z4.j", root / "a4.j");
  Git("add .");
  Git("commit -q -m links");
  // Targets changed behind unchanged links; links pointed elsewhere at
  // unchanged targets.
  Put("t1.j", changed);
  Put("z3.j", changed);
  fs::remove(root / "l2.j");
  fs::create_symlink("b.j", root / "l2.j");
  fs::remove(root / "a4.j");
  fs::create_symlink("b.j", root / "a4.j");
  const fs::path before = fs::current_path();
  fs::current_path(root);
  // (The folder named twice: each name is still judged once.)
  const Result check = Run("--changed --check . .");
  Git("add -A");
  const Result staged = Run("--staged --check .");
  fs::current_path(before);
  const std::string expected = "./a4.j\n./l2.j\n./t1.j\n./z3.j\n";
  EXPECT_EQ(check.status, 1) << check.err;
  EXPECT_EQ(check.out, expected);
  EXPECT_EQ(staged.out, expected);
  // A rewrite takes the changes of every name of the file: b.j, unchanged,
  // is all new through the links that now point at it.
  EXPECT_EQ(Run("--changed -i " + Quote(root)).status, 0);
  EXPECT_EQ(ReadFile(root / "t1.j"),
            "function f takes nothing returns nothing\ncall a(1,2)\n    call b(3, 9)\n"
            "endfunction\n");
  EXPECT_EQ(ReadFile(root / "b.j"), "function f takes nothing returns nothing\n    call a(1, 2)\n"
                                    "    call b(3, 4)\nendfunction\n");
  EXPECT_EQ(ReadFile(root / "t2.j"), kUnformatted);
}

TEST_F(ScriptTree, OutsideARepositoryGitSaysWhy) {
  if (std::system("git --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "git is missing";
  const Result r = Run("--changed " + Quote(Put("a.j", kScript)));
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Contains(r.err, "not a git repository")) << r.err;
}

}  // namespace
}  // namespace kovrel::test
