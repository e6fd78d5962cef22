#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Result {
  int status;
  std::string out;
  std::string err;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Runs kovrel-format with args, feeding input on standard input.
Result RunFormat(const std::string& args, const std::string& input) {
  const fs::path dir = fs::temp_directory_path() / ("kovrel-cli-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  WriteFile(dir / "in", input);
  const std::string command = std::string("'") + KOVREL_FORMAT + "' " + args + " < '" +
                              (dir / "in").string() + "' > '" + (dir / "out").string() +
                              "' 2> '" + (dir / "err").string() + "'";
  const int raw = std::system(command.c_str());
  Result result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(dir / "out"), ReadFile(dir / "err")};
  fs::remove_all(dir);
  return result;
}

const std::string kBlockLf =
    "\n\n\n//Code indented using Morvane's Kovrel\n//Download the newest version and report bugs at ";

TEST(CliTest, IndentsTheExampleFunction) {
  const Result r = RunFormat("--eol=lf", "function f takes nothing returns nothing\ncall g()\nendfunction\n");
  EXPECT_EQ(r.status, 0) << r.err;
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
      {"", "a\r\nb\n", "\r\n"}, {"", "a\nb\r\n", "\n"},        {"", "a\rb", "\r"},
      {"", "a", "\r\n"},        {"--eol=lf", "a\r\nb", "\n"}, {"--eol=crlf", "a\nb", "\r\n"},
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
      {"set a = 1\n\xFF", "invalid UTF-8 at byte offset 10"},
      {"ab\xC0\xAF", "invalid UTF-8 at byte offset 2"},  // overlong
      {"\xED\xA0\x80", "invalid UTF-8 at byte offset 0"},  // surrogate
      {"abc\xE2\x82", "invalid UTF-8 at byte offset 3"},  // cut short
      {std::string("ab\0cd", 5), "NUL character at byte offset 2"},
      {std::string("\xEF\xBB\xBFx\0", 5), "NUL character at byte offset 4"},
  };
  for (const auto& c : cases) {
    const Result r = RunFormat("", c.input);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

TEST(CliTest, HelpVersionAndUnknownOptions) {
  Result r = RunFormat("--help", "");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--no-format-spaces"), std::string::npos);
  r = RunFormat("--version", "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("kovrel-format ", 0), 0U);
  r = RunFormat("--frobnicate", "x");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("--frobnicate"), std::string::npos);
}

}  // namespace
