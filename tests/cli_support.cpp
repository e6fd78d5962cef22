#include "cli_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kovrel::test {

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ProgramUnderTest() {
  // The Windows build's tests run this table against kovrel-format.exe,
  // through a script that starts it under Wine.
  const char* other = std::getenv("KOVREL_FORMAT_UNDER_TEST");
  return other != nullptr && *other != '\0' ? other : KOVREL_FORMAT;
}

Result RunFormatAs(const std::string& setprivArgs, const std::string& args,
                   const std::string& input, const std::string& stdinFrom) {
  const fs::path dir = fs::temp_directory_path() / ("kovrel-cli-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  WriteFile(dir / "in", input);
  std::string program = ProgramUnderTest();
  if (!setprivArgs.empty()) {
    // The build folder may be closed to other users; run a copy.
    fs::permissions(dir, fs::perms(0755));
    fs::copy_file(program, dir / "kovrel-format", fs::copy_options::overwrite_existing);
    program = "setpriv " + setprivArgs + "'" + (dir / "kovrel-format").string();
  } else {
    program = "'" + program;
  }
  const std::string from = stdinFrom.empty() ? "< '" + (dir / "in").string() + "'" : stdinFrom;
  const std::string command = program + "' " + args + " " + from + " > '" + (dir / "out").string() +
                              "' 2> '" + (dir / "err").string() + "'";
  const int raw = std::system(command.c_str());
  Result result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(dir / "out"),
                ReadFile(dir / "err")};
  fs::remove_all(dir);
  return result;
}

Result RunFormat(const std::string& args, const std::string& input) {
  return RunFormatAs("", args, input);
}

std::string Quote(const fs::path& path) {
  std::string quoted(1, '\'');
  quoted += path.string();
  quoted += '\'';
  return quoted;
}

std::string WithoutRewriteNotes(const std::string& err) {
  std::string kept;
  for (size_t at = 0; at < err.size();) {
    const size_t end = std::min(err.find('\n', at), err.size() - 1) + 1;
    const std::string line = err.substr(at, end - at);
    if (line.find(": is rewritten through itself") == std::string::npos) kept += line;
    at = end;
  }
  return kept;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool IsRoot() { return ::geteuid() == 0; }

std::string AsUser() { return IsRoot() ? "--reuid=65534 --regid=65534 --clear-groups " : ""; }

void ScriptTree::SetUp() {
  root =
      fs::temp_directory_path() / ("kovrel-tree-" + std::to_string(::getpid()) + "-" +
                                   testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(root);
  fs::create_directories(root);
}

void ScriptTree::TearDown() {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_symlink())
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(root, ec);
}

fs::path ScriptTree::Put(const std::string& name, const std::string& bytes) {
  const fs::path path = root / name;
  fs::create_directories(path.parent_path());
  WriteFile(path, bytes);
  return path;
}

}  // namespace kovrel::test
