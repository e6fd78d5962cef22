#pragma once

// Git, run as a program; POSIX in git_run.cpp, Windows in git_run_windows.cpp.

#include <string>
#include <vector>

namespace kovrel::cli {

struct GitRun {
  int status = -1;  // the exit status, or -1 where git did not run
  std::string out;
  std::string err;
};

// Runs git with args (no shell: names reach it as they are) and collects
// what it writes.
GitRun RunGit(const std::vector<std::string>& args);

}  // namespace kovrel::cli
