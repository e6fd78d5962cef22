// Helpers for bench/run.sh: writes the generated scripts and measures a
// command's wall time and peak memory.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "script_generator.h"

namespace {

int Usage() {
  std::cerr << "usage: kovrel_bench generate PATH MEGABYTES jass|zinc\n"
               "       kovrel_bench shape NAME PATH BYTES\n"
               "       kovrel_bench measure RUNS -- COMMAND [ARG]...\n";
  return 2;
}

bool Save(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  return static_cast<bool>(file);
}

// Runs the command RUNS times with its output thrown away; prints the best
// wall time in seconds and the largest peak resident size in kilobytes.
int Measure(int runs, char** command) {
  double best = 1e30;
  long peak = 0;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::execvp(command[0], command);
      std::perror(command[0]);
      std::_Exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
      std::cerr << "kovrel_bench: " << command[0] << " failed\n";
      return 1;
    }
    best = std::min(best, seconds);
    peak = std::max(peak, usage.ru_maxrss);
  }
  std::printf("%.4f %ld\n", best, peak);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string verb = argv[1];
  if (verb == "generate" && argc == 5) {
    const size_t bytes = static_cast<size_t>(std::atof(argv[3]) * 1024 * 1024);
    return Save(argv[2], kovrel::bench::MakeScript(bytes, std::string(argv[4]) == "zinc")) ? 0 : 1;
  }
  if (verb == "shape" && argc == 5) {
    return Save(argv[3], kovrel::bench::MakeShape(argv[2], std::stoul(argv[4]))) ? 0 : 1;
  }
  if (verb == "measure" && argc >= 5 && std::string(argv[3]) == "--") {
    return Measure(std::atoi(argv[2]), argv + 4);
  }
  return Usage();
}
