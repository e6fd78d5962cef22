// kovrel-format: the engine's command-line face, for editors, batch runs and
// CI checks.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "arguments.h"
#include "file_reading.h"
#include "lsp_server.h"
#include "runner.h"
#include "script_files.h"
#include "paths.h"
#include "system.h"

namespace {

namespace fs = std::filesystem;
using namespace kovrel::cli;

// Whether everything written to standard output reached it; says why not.
// (A full disk shows only when the buffer is written out.)
bool StandardOutputWritten() {
  std::cout.flush();
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0 && std::cout.good()) return true;
  std::cerr << "kovrel-format: <stdout>: cannot write: " << std::strerror(errno) << "\n";
  return false;
}


}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> utf8 = ProgramArguments(argc, argv);
  std::vector<char*> pointers;
  for (std::string& argument : utf8) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  argc = static_cast<int>(utf8.size());
  argv = pointers.data();
  Arguments args;
  // --help and --version print and exit here.
  if (const int status = ParseArguments(argc, argv, args); status >= 0)
    return StandardOutputWritten() ? status : 2;
  if (args.given.encoding) {
    kovrel::cli::Error problem;
    if (!IsUtf8Name(*args.given.encoding) && *args.given.encoding != "utf-8-bom" &&
        !Codec::Open(*args.given.encoding, problem))
      return UsageError(problem.message);
  }

  if (args.stdio && !args.lsp) return UsageError("--stdio goes with --lsp");
  if (args.lsp) {
    if (args.mode != Mode::Print || !args.paths.empty() || !args.lines.empty() ||
        !args.stdinPath.empty())
      return UsageError("--lsp takes formatting options only; the editor names the files");
    return ServeLsp(args);
  }

  if (args.paths.empty()) args.paths.emplace_back("-");
  std::vector<Input> inputs;
  bool badPath = false;
  bool walked = false;
  for (const std::string& path : args.paths) {
    if (path == "-") {
      if (args.mode == Mode::InPlace) return UsageError("-i cannot rewrite standard input");
      if (args.git)
        return UsageError("--changed and --staged read files that git knows, not standard input");
      const std::string name = args.stdinPath.empty() ? "<stdin>" : args.stdinPath;
      inputs.push_back({name, {}, args.stdinPath.empty() ? fs::path() : PathOf(args.stdinPath), {}});
      continue;
    }
    std::error_code ec;
    if (fs::is_directory(PathOf(path), ec)) {
      walked = true;
      std::vector<FolderProblem> problems;
      const std::vector<fs::path> files = ScriptFilesIn(PathOf(path), args.excludes, problems);
      for (const fs::path& file : files) inputs.push_back({NameInFolder(path, file), file, file, {}});
      // A folder named for formatting that holds nothing to format is most
      // often the wrong folder.
      if (files.empty() && problems.empty()) {
        std::cerr << "kovrel-format: no scripts found in " << ShownName(path) << "\n";
        badPath = true;
      }
      for (const FolderProblem& problem : problems) {
        std::cerr << "kovrel-format: " << ShownName(Utf8Of(problem.folder)) << ": "
                  << problem.error.message << "\n";
        badPath = true;
      }
    } else {
      inputs.push_back({path, PathOf(path), PathOf(path), {}});
    }
  }
  // A file reached through two names (hard links, symbolic links, a folder
  // named twice) is written once: rewriting it through one name would make
  // the other look changed since it was read. In a git-aware run each name
  // counts its own changes, as git does: a check judges every name, and a
  // rewrite takes the changes of all of the file's names.
  if (!args.git || args.mode == Mode::InPlace) {
    std::map<std::pair<std::uint64_t, std::uint64_t>, size_t> first;
    std::vector<Input> kept;
    for (Input& input : inputs) {
      const auto key = input.path.empty() ? std::nullopt : FileKeyOf(input.path);
      if (!key) {
        kept.push_back(std::move(input));
        continue;
      }
      const auto [at, added] = first.emplace(*key, kept.size());
      if (added) {
        kept.push_back(std::move(input));
      } else {
        kept[at->second].aliases.push_back(std::move(input.path));
      }
    }
    inputs = std::move(kept);
  } else {
    // A name given twice (a folder named twice) is still judged once.
    std::set<fs::path> names;
    std::erase_if(inputs, [&](const Input& input) {
      return !input.path.empty() && !names.insert(input.path.lexically_normal()).second;
    });
  }
  if (args.mode == Mode::Print && (inputs.size() > 1 || args.paths.size() > 1))
    return UsageError("several inputs need -i, --check or --diff");
  if (!args.lines.empty() && inputs.size() != 1) return UsageError("--lines takes one input");

  Runner runner(args);
  const int status = runner.Run(inputs, walked);
  if (runner.WriteFailed() || !StandardOutputWritten()) return 2;
  return badPath ? 2 : status;
}
