#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli_support.h"

namespace {

using namespace kovrel::test;

const std::string kBlockLf =
    "\n\n\n//Code indented using Morvane's Kovrel\n//Download the newest version and report bugs "
    "at ";

TEST(CliTest, IndentsTheExampleFunction) {
  const std::string script = "function f takes nothing returns nothing\ncall g()\nendfunction\n";
  Result r = RunFormat("--eol=lf", script);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "function f takes nothing returns nothing\n    call g()\nendfunction\n");
  // The window's style appends its signature block.
  r = RunFormat("--eol=lf --style=classic", script);
  EXPECT_EQ(r.out.substr(0, r.out.find(kBlockLf)),
            "function f takes nothing returns nothing\n    call g()\nendfunction");
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 7);
  EXPECT_NE(r.out.find(kBlockLf), std::string::npos);
  EXPECT_EQ(r.out.back(), '\n');
}

TEST(CliTest, OptionsReachTheEngine) {
  const struct {
    const char* args;
    const char* first;
  } cases[] = {
      {"", "call f(a, b * (c+1))"},
      {"--brackets", "call f( a, b * ( c + 1 ) )"},
      {"--no-comma", "call f(a,b * (c + 1))"},
      {"--no-format-spaces --brackets", "call f(a,b*(c+1))"},
  };
  for (const auto& c : cases) {
    const Result r = RunFormat(std::string("--eol=lf ") + c.args, "call f(a,b*(c+1))\n");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected = c.first;
    if (std::string(c.args).empty()) expected = "call f(a, b * (c + 1))";
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), expected) << c.args;
  }
}

TEST(CliTest, LineEndsFollowTheInputOrTheOption) {
  const struct {
    const char* args;
    std::string input;
    std::string eol;
  } cases[] = {
      {"", "a\r\nb\n", "\r\n"},
      {"", "a\nb\r\n", "\n"},
      {"", "a\rb", "\r"},
      {"", "a", "\r\n"},
      {"--eol=lf", "a\r\nb", "\n"},
      {"--eol=crlf", "a\nb", "\r\n"},
      // keep: the break used most, not the first one.
      {"", "a\rb\nc\nd", "\n"},
  };
  for (const auto& c : cases) {
    const Result r = RunFormat(c.args, c.input);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, 1 + c.eol.size()), "a" + c.eol) << c.args;
    EXPECT_EQ(r.out.substr(r.out.size() - c.eol.size()), c.eol);
    // No other line end sneaks in.
    const std::string other = c.eol == "\n" ? "\r" : (c.eol == "\r" ? "\n" : "");
    if (!other.empty()) {
      EXPECT_EQ(r.out.find(other), std::string::npos) << c.args;
    }
  }
}

TEST(CliTest, WhatPeopleWroteAroundTheCodeComesBackAsTheyWroteIt) {
  const struct {
    const char* args;
    std::string input, output;
  } cases[] = {
      // A line break inside a string is the string's, whatever --eol says.
      {"", "call f(\"a\nb\")\r\nset x=1\r\n", "call f(\"a\nb\")\r\nset x = 1\r\n"},
      {"--eol=crlf", "call f(\"a\nb\")\r\nset x=1\r\n", "call f(\"a\nb\")\r\nset x = 1\r\n"},
      {"--eol=lf", "call f(\"a\r\nb\")\r\nset x=1\r\n", "call f(\"a\r\nb\")\nset x = 1\n"},
      // A string left open at the end: the trim of the text takes its last
      // break, which could otherwise join the next one, and no signature
      // block follows, which would become part of the string.
      {"--eol=lf", "set s = \"a\rb\r", "set s = \"a\rb\n"},
      // Where the text has an LF, a lone CR inside a "//" comment is text.
      {"", "call f() // note\rcall g()\nset x=1\n", "call f() // note\rcall g()\nset x = 1\n"},
      // Comments come back byte for byte.
      {"", "/* ------ Banner v1.5 ------ */\ncall f()  // see http://a.b/c-d?q=1\n",
       "/* ------ Banner v1.5 ------ */\ncall f() // see http://a.b/c-d?q=1\n"},
      // An open rawcode loses the blanks at the end of its line, as a line does.
      {"", "set c = 'A \nset x=1\n", "set c = 'A\nset x = 1\n"},
  };
  for (const auto& c : cases) {
    const Result r = RunFormat(c.args, c.input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, c.output.size()), c.output) << c.args << " " << c.input;
    // It settles: the output formats to itself.
    const Result again = RunFormat(c.args, r.out);
    EXPECT_EQ(again.out, r.out) << c.input;
  }
}

TEST(CliTest, ByteOrderMarkAndNonAsciiTextComeBackByteForByte) {
  const std::string text = "call Print(\"Grüße, 世界 😀\")";
  const Result r = RunFormat("--eol=lf", "\xEF\xBB\xBF" + text + "\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, 3 + text.size() + 1), "\xEF\xBB\xBF" + text + "\n");
  EXPECT_EQ(r.out.find("\xEF\xBB\xBF", 1), std::string::npos);
}

TEST(CliTest, BadInputGivesStatusTwoAndNothingOnStandardOutput) {
  const struct {
    std::string input;
    const char* message;
  } cases[] = {
      {"set a = 1\n\xFF", "invalid UTF-8 at line 2, column 1 (byte offset 10)"},
      {"ab\xC0\xAF", "invalid UTF-8 at line 1, column 3 (byte offset 2)"},    // overlong
      {"\xED\xA0\x80", "invalid UTF-8 at line 1, column 1 (byte offset 0)"},  // surrogate
      {"abc\xE2\x82", "invalid UTF-8 at line 1, column 4 (byte offset 3)"},   // cut short
      {std::string("ab\0cd", 5), "NUL character at line 1, column 3 (byte offset 2)"},
      {std::string("abcde\0ghijklmnop", 16), "NUL character at line 1, column 6 (byte offset 5)"},
      {"a\r\n\xC3\xA4\xFFklmnopqrs", "invalid UTF-8 at line 2, column 2 (byte offset 5)"},
      {"0123456789abcdefghij\xFF", "invalid UTF-8 at line 1, column 21 (byte offset 20)"},
      // Lines counted as JASS reads them, as the warnings count them.
      {"x // a\rb\n\xFF", "invalid UTF-8 at line 2, column 1 (byte offset 9)"},
      {std::string("0123456789abcdefghijklmnopqrstu\0v", 33),
       "NUL character at line 1, column 32 (byte offset 31)"},
      {std::string("\xEF\xBB\xBFx\0", 5), "NUL character at line 1, column 3 (byte offset 4)"},
      // What is plainly no script says so.
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR", "not a text file\n"},
      {"PK\x03\x04\x14\0", "not a text file\n"},
      {"MPQ\x1a\x20\0\0\0", "not a text file\n"},
      {std::string("f\0u\0n\0c\0", 8), "or one in UTF-16 or UTF-32 without a byte-order mark"},
  };
  for (const auto& c : cases) {
    const Result r = RunFormat("", c.input);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // Bytes that are not UTF-8 may be another encoding.
    EXPECT_EQ(Contains(r.err, "name it with --encoding"), Contains(c.message, "UTF-8")) << r.err;
  }
}

// In every mode, --help and --version included: exit 2 and one line.
TEST(CliTest, AnOutputThatCannotBeWrittenIsAnError) {
  const fs::path err = fs::temp_directory_path() / ("kovrel-full-" + std::to_string(::getpid()));
  for (const char* args : {"", "--check", "--diff", "--help", "--version"}) {
    const std::string command = std::string("printf 'call f(1,2)\\n' | '") + KOVREL_FORMAT + "' " +
                                args + " > /dev/full 2> '" + err.string() + "'";
    const int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << args;
    const std::string said = ReadFile(err);
    EXPECT_EQ(said, "kovrel-format: <stdout>: cannot write: No space left on device\n") << args;
  }
  fs::remove(err);
}

// Waits, up to a deadline, for what the terminal shows to hold text, or for
// the program to end.
bool ShowsOnTerminal(int terminal, std::string& shown, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Contains(shown, text) && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{terminal, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    char buffer[512];
    const ssize_t got = ::read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;
    shown.append(buffer, static_cast<size_t>(got));
  }
  return Contains(shown, text);
}

TEST(CliTest, ReadingATerminalSaysSoAndCtrlCEndsItAtOnce) {
  int terminal = -1;
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGINT, SIG_DFL);
    ::execl(KOVREL_FORMAT, KOVREL_FORMAT, "--no-config", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string shown;
  EXPECT_TRUE(ShowsOnTerminal(terminal, shown,
                              "reading a script from standard input; end it with "
                              "Ctrl-D on a line of its own (Ctrl-C quits)"))
      << shown;
  // Half a script typed, then Ctrl-C, which the terminal turns into SIGINT.
  const std::string typed = "set x=1\n";
  ASSERT_EQ(::write(terminal, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  EXPECT_TRUE(ShowsOnTerminal(terminal, shown, "set x=1")) << shown;
  ASSERT_EQ(::write(terminal, "\x03", 1), 1);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (::waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
    ShowsOnTerminal(terminal, shown, "\x01");  // drains the terminal for 100 ms at a time
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ADD_FAILURE() << "Ctrl-C did not end it: " << shown;
  }
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_FALSE(Contains(shown, "set x = 1")) << shown;
  ::close(terminal);
}

TEST(CliTest, HelpVersionAndUnknownOptions) {
  Result r = RunFormat("--help", "");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--no-format-spaces"), std::string::npos);
  r = RunFormat("--version", "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("kovrel-format ", 0), 0U);
  EXPECT_NE(r.out.find("MIT"), std::string::npos);
  r = RunFormat("--frobnicate", "x");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("--frobnicate"), std::string::npos);
  // The editor names the files a server formats.
  for (const char* args : {"--lsp x.j", "--lsp --check", "--lsp --lines 1:2"}) {
    r = RunFormat(args, "");
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_TRUE(Contains(r.err, "--lsp takes formatting options only")) << args << r.err;
  }
  r = RunFormat("--stdio", "");
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Contains(r.err, "--stdio goes with --lsp")) << r.err;
}

}  // namespace

namespace {

using namespace kovrel::test;

TEST_F(ScriptTree, CheckDiffAndInPlaceOverAFolder) {
  std::string crlf = kScript;
  for (size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2)) {
    crlf.replace(at, 1, "\r\n");
  }
  const fs::path crlfFile = Put("maps/crlf.j", crlf);
  const fs::path lfFile = Put("maps/lib.zn", "//! zinc\nlibrary A {\nfunction f() {x=1;}\n}\n");
  const fs::path bomFile = Put("maps/sub/bom.vj", "\xEF\xBB\xBF" + kScript);
  const fs::path hidden = Put("maps/.git/skip.j", kScript);
  const fs::path text = Put("maps/notes.txt", kScript);
  const fs::path done = Put("maps/done.ai", "x");
  ASSERT_EQ(Run("-i " + Quote(done)).status, 0);
  const auto doneTime = fs::last_write_time(done);

  Result r = Run("--check " + Quote(root / "maps"));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(Contains(r.out, "crlf.j") && Contains(r.out, "lib.zn") && Contains(r.out, "bom.vj"));
  EXPECT_FALSE(Contains(r.out, "done.ai") || Contains(r.out, "skip.j") || Contains(r.out, "notes"));
  EXPECT_EQ(ReadFile(crlfFile), crlf);

  r = Run("--diff " + Quote(crlfFile));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.out, "--- " + crlfFile.string() + "\n"));
  EXPECT_TRUE(Contains(r.out, "-call g(1,2)\r\n+    call g(1, 2)\r\n")) << r.out;

  r = Run("-i " + Quote(root / "maps"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const std::string crlfOut = ReadFile(crlfFile);
  EXPECT_TRUE(Contains(crlfOut, "    call g(1, 2)\r\n"));
  EXPECT_EQ(std::count(crlfOut.begin(), crlfOut.end(), '\n'),
            std::count(crlfOut.begin(), crlfOut.end(), '\r'));
  const std::string lfOut = ReadFile(lfFile);
  EXPECT_TRUE(Contains(lfOut, "library A {\n    function f() {\n        x = 1;\n")) << lfOut;
  EXPECT_FALSE(Contains(lfOut, "\r"));
  EXPECT_EQ(ReadFile(bomFile).rfind("\xEF\xBB\xBF"
                                    "function f",
                                    0),
            0U);
  EXPECT_EQ(ReadFile(hidden), kScript);
  EXPECT_EQ(ReadFile(text), kScript);
  EXPECT_EQ(fs::last_write_time(done), doneTime);

  r = Run("--check " + Quote(root / "maps"));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Run("--eol=lf --check " + Quote(crlfFile)).status, 1);
}

// Each diff applies with patch and gives the formatted file: lone CRs stay
// inside patch's lines, UTF-16 is diffed as its text in UTF-8, a name with a
// line break is quoted in the headers.
TEST_F(ScriptTree, DiffsApplyWithPatch) {
  const std::string cr = "function f takes nothing returns nothing\rcall g(1,2)\rendfunction\r";
  const std::string mixed =
      "function f takes nothing returns nothing\r\n// a\rcall g(1,2)\n"
      "if a then\rcall h()\rendif\r\nendfunction";
  std::string utf16 = "\xFF\xFE";
  for (const char c : mixed) utf16 += std::string{c, '\0'};
  const struct {
    const char* name;
    std::string bytes;
    bool wide;
  } cases[] = {
      {"cr.j", cr, false},
      {"mixed.j", mixed, false},
      {"utf16.j", utf16, true},
      {"line\nbreak.j", kScript, false},
  };
  for (const auto& c : cases) {
    const fs::path file = Put(std::string("diff/") + c.name, c.bytes);
    const std::string encoding = c.wide ? "--encoding=utf-16 " : "";
    const Result diff = Run(encoding + "--diff " + Quote(file));
    ASSERT_EQ(diff.status, 1) << c.name << diff.err;
    const Result formatted = Run(encoding + Quote(file));
    ASSERT_EQ(formatted.status, 0) << c.name << formatted.err;
    std::string want = formatted.out;
    const fs::path copy = root / "diff" / "copy.j";
    WriteFile(copy, c.bytes);
    if (c.wide) {
      EXPECT_TRUE(Contains(diff.out, "is utf-16; its lines are shown as UTF-8\n")) << diff.out;
      ASSERT_EQ(
          std::system(("iconv -f UTF-16 -t UTF-8 " + Quote(file) + " > " + Quote(copy)).c_str()),
          0);
      WriteFile(root / "diff" / "want16", want);
      ASSERT_EQ(std::system(("iconv -f UTF-16 -t UTF-8 " + Quote(root / "diff" / "want16") + " > " +
                             Quote(root / "diff" / "want8"))
                                .c_str()),
                0);
      want = ReadFile(root / "diff" / "want8");
    }
    if (Contains(c.name, "\n")) {
      EXPECT_TRUE(Contains(diff.out, "--- $'" + (root / "diff").string() + "/line\\nbreak.j'\n"))
          << diff.out;
    }
    WriteFile(root / "diff" / "d", diff.out);
    ASSERT_EQ(std::system(("patch -s " + Quote(copy) + " < " + Quote(root / "diff" / "d")).c_str()),
              0)
        << c.name << "\n"
        << diff.out;
    EXPECT_EQ(ReadFile(copy), want) << c.name;
  }
}

TEST_F(ScriptTree, BlocksLeftOpenAreWarnedAboutWithoutChangingTheStatus) {
  const fs::path open = Put("maps/open.j", "function f takes nothing returns nothing\nif a then\n");
  const fs::path stray = Put("maps/stray.zn", "//! zinc\nlibrary A {\n}\n}\n");
  Put("maps/fine.j", kScript);
  const std::string openWarning = open.string() + ":2: warning: if without endif\n";
  const std::string strayWarning = stray.string() + ":4: warning: } without {\n";
  const struct {
    const char* args;
    int status;
    bool warned;
  } cases[] = {
      {"--check", 1, true},
      {"-q --check", 1, false},
      {"-i", 0, true},
      {"--check", 0, true},  // formatted now: still warned about
  };
  for (const auto& c : cases) {
    const Result r = Run(std::string(c.args) + " " + Quote(root / "maps"));
    EXPECT_EQ(r.status, c.status) << c.args << r.err;
    EXPECT_EQ(Contains(r.err, openWarning), c.warned) << c.args << r.err;
    EXPECT_EQ(Contains(r.err, strayWarning), c.warned) << c.args << r.err;
    EXPECT_FALSE(Contains(r.err, "fine.j")) << r.err;
    EXPECT_FALSE(Contains(r.out, "warning")) << r.out;
  }
  // Standard input is named as the other messages name it.
  const Result r = RunFormat("--check", "endif\n");
  EXPECT_TRUE(Contains(r.err, ":1: warning: endif without if\n")) << r.err;

  // A filter whose errors join its output (an editor running "cmd 2>&1")
  // gets the script alone: a warning there would become part of it. (Under
  // Wine the Windows build cannot see that the two are one.)
  if (ProgramUnderTest() != KOVREL_FORMAT) return;
  const fs::path out = root / "joined.out";
  const std::string command =
      std::string("'") + KOVREL_FORMAT + "' < " + Quote(open) + " > " + Quote(out) + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadFile(out), RunFormat(Quote(open), "").out);
  EXPECT_FALSE(Contains(ReadFile(out), "warning")) << ReadFile(out);
}

// A file full of stray closers (or not JASS at all) must not bury the other
// files' messages: a few warnings a file, then how many more; the summary
// names the files with warnings and the refusals on lines of their own.
TEST_F(ScriptTree, WarningsAreFewAFileAndTheSummaryNamesTheFiles) {
  std::string strays;
  for (int k = 0; k < 12; ++k) strays += "endif\n";
  const fs::path many = Put("maps/many.j", strays);
  const fs::path one = Put("maps/one.j", "function f takes nothing returns nothing\n");
  const fs::path bad = Put("maps/bad.j", "a\n\xff\n");
  Put("maps/tabs.j", "function f takes nothing returns nothing\n\tcall g()\nendfunction\n");
  Put("maps/zinc.j", "library A {\n    function f() {}\n}\n");
  const Result r = Run("--check " + Quote(root / "maps"));
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_TRUE(Contains(r.err, many.string() + ":5: warning: endif without if\n" + many.string() +
                                  ": and 7 more warnings\n"))
      << r.err;
  EXPECT_FALSE(Contains(r.err, many.string() + ":6:")) << r.err;
  EXPECT_TRUE(Contains(r.err, "taken from the files' code: 1 file read as Zinc by their code; "
                              "1 file indented by a tab\n13 warnings in 2 files:\n  " +
                                  many.string() + ": 12\n  " + one.string() +
                                  ": 1\ncould not be formatted:\n  " + bad.string() +
                                  ": invalid UTF-8"))
      << r.err;
  // --verbose says it for each file.
  const Result verbose = Run("--check --verbose " + Quote(root / "maps" / "zinc.j"));
  EXPECT_TRUE(Contains(verbose.err, "zinc.j: read as Zinc by its code; indented by 4 spaces, as "
                                    "most of its code lines are\n"))
      << verbose.err;
}

// Blocks nested so deep, or opened and never closed, that their indentation
// would grow a text many times over: refused at once, naming the cause,
// the file left as it was.
TEST_F(ScriptTree, OutputThatWouldOutgrowItsBoundIsRefused) {
  const struct {
    const char* name;
    std::string line;
    int count;
  } cases[] = {
      {"nested ifs", "if a then\n", 100000},
      {"function headers never closed", "function f takes nothing returns nothing\n", 40000},
      {"Zinc braces", "{\n", 200000},
  };
  for (const auto& c : cases) {
    std::string script;
    for (int k = 0; k < c.count; ++k) script += c.line;
    const fs::path file = Put(std::string("deep/") + (c.line == "{\n" ? "a.zn" : "a.j"), script);
    const Result r = Run("-i " + Quote(file));
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_TRUE(Contains(r.err, "formatting would make it more than 16 times its size")) << r.err;
    EXPECT_EQ(ReadFile(file), script) << c.name;
  }
}

TEST_F(ScriptTree, OneFileGoesToStandardOutputAndKeepsPermissions) {
  const fs::path file = Put("a.jass", kScript);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Result r = Run(Quote(file));
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(Contains(r.out, "    call g(1, 2)\n"));
  EXPECT_EQ(ReadFile(file), kScript);
  EXPECT_EQ(Run("-i " + Quote(file)).status, 0);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Run(Quote(file) + " " + Quote(file)).status, 2);
}

TEST_F(ScriptTree, OtherEncodingsGoThroughIcu) {
  // "你好" in GBK.
  const std::string gbk = "call Print(\"\xC4\xE3\xBA\xC3\")\nset x=1\n";
  const fs::path file = Put("cn.j", gbk);
  Result r = Run("-i " + Quote(file));
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Contains(r.err, "invalid UTF-8 at line 1, column 13 (byte offset 12)")) << r.err;
  EXPECT_EQ(ReadFile(file), gbk);

  r = Run("-i --encoding=gbk " + Quote(file));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(file).rfind("call Print(\"\xC4\xE3\xBA\xC3\")\nset x = 1\n", 0), 0U);

  r = Run("-i --encoding=no-such-charset " + Quote(file));
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Contains(r.err, "unknown encoding 'no-such-charset'"));
}

TEST_F(ScriptTree, BadFilesAreLeftAsTheyWereAndTheOthersAreFormatted) {
  const fs::path good1 = Put("good1.j", kScript);
  const fs::path badUtf8 = Put("bad.j", "set a = 1\n\xC3(");
  const fs::path nul = Put("nul.j", std::string("set a=1\n\0x", 10));
  const fs::path unreadable = Put("unreadable.j", kScript);
  const fs::path locked = Put("ro/locked.j", kScript);
  const fs::path good2 = Put("zz/good2.j", kScript);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    fs::permissions(entry.path(), entry.is_directory() ? fs::perms::all : fs::perms(0666));
  }
  fs::permissions(root, fs::perms::all);
  fs::permissions(unreadable, fs::perms::none);
  fs::permissions(root / "ro", fs::perms(0555));

  // Root reads and writes anything; the unprivileged user meets the locks.
  const std::string asUser = ::geteuid() == 0 ? "--reuid=65534 --regid=65534 --clear-groups " : "";
  Result r = asUser.empty() ? Run("-i " + Quote(root)) : RunFormatAs(asUser, "-i " + Quote(root));
  r.err = WithoutRewriteNotes(r.err);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(
      Contains(r.err, badUtf8.string() + ": invalid UTF-8 at line 2, column 1 (byte offset 10)"))
      << r.err;
  EXPECT_TRUE(Contains(
      r.err,
      nul.string() + ": not a text file: NUL character at line 2, column 1 (byte offset 8)\n"))
      << r.err;
  EXPECT_TRUE(Contains(r.err, unreadable.string() + ": cannot read")) << r.err;
  EXPECT_TRUE(Contains(r.err, locked.string() + ": cannot write")) << r.err;
  // One line a file, and the summary with the refusals on lines of their own.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 10) << r.err;
  EXPECT_TRUE(Contains(r.err,
                       "\nreformatted 2 files, 0 left unchanged, 4 could not be formatted\n"
                       "could not be formatted:\n  " +
                           badUtf8.string() + ": invalid UTF-8 at line 2"))
      << r.err;
  EXPECT_TRUE(r.err.ends_with("\n  " + unreadable.string() + ": cannot read: Permission denied\n"))
      << r.err;
  fs::permissions(unreadable, fs::perms::owner_read, fs::perm_options::add);
  for (const fs::path& untouched : {badUtf8, unreadable, locked}) {
    EXPECT_EQ(ReadFile(untouched).substr(0, 8), untouched == badUtf8 ? "set a = " : "function");
  }
  EXPECT_EQ(ReadFile(nul), std::string("set a=1\n\0x", 10));
  EXPECT_EQ(ReadFile(locked), kScript);
  EXPECT_TRUE(Contains(ReadFile(good1), "    call g(1, 2)"));
  EXPECT_TRUE(Contains(ReadFile(good2), "    call g(1, 2)"));
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "ro"), fs::directory_iterator()), 1);
}

}  // namespace
