#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kovrel::test {

namespace fs = std::filesystem;

struct Result {
  int status;
  std::string out;
  std::string err;
};

std::string ReadFile(const fs::path& path);
void WriteFile(const fs::path& path, const std::string& bytes);

// The kovrel-format the table runs: this build's, or the one
// KOVREL_FORMAT_UNDER_TEST names.
std::string ProgramUnderTest();

// Runs kovrel-format with args, feeding input on standard input; through
// setpriv with setprivArgs when they are given. stdinFrom, when given, is
// the shell redirection of standard input instead ("<&-", "< /dev/zero").
Result RunFormatAs(const std::string& setprivArgs, const std::string& args,
                   const std::string& input = "", const std::string& stdinFrom = "");
Result RunFormat(const std::string& args, const std::string& input);

std::string Quote(const fs::path& path);
// Standard error without the lines that name the copy kept while a file is
// rewritten through itself.
std::string WithoutRewriteNotes(const std::string& err);
bool Contains(const std::string& text, const std::string& part);

// Whether the tests run as root, who can take another user's part.
bool IsRoot();
// setpriv arguments that run as an unprivileged user when the tests run as
// root; empty otherwise.
std::string AsUser();

// A folder of scripts in the temporary folder, removed afterwards.
class ScriptTree : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  fs::path Put(const std::string& name, const std::string& bytes);
  Result Run(const std::string& args) { return RunFormat(args, ""); }

  fs::path root;
};

inline const std::string kScript =
    "function f takes nothing returns nothing\ncall g(1,2)\nendfunction\n";

}  // namespace kovrel::test
