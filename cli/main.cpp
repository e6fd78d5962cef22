// kovrel-format: the engine's command-line face, for editors, batch runs and
// CI checks.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codec.h"
#include "file_reading.h"
#include "file_replacing.h"
#include "format_job.h"
#include "script_files.h"
#include "unified_diff.h"

#ifndef KOVREL_VERSION
#error "KOVREL_VERSION is set by the build"
#endif

namespace {

namespace fs = std::filesystem;
using namespace kovrel::cli;

enum class Mode { Print, InPlace, Check, Diff };

struct Arguments {
  JobSettings settings;
  Mode mode = Mode::Print;
  std::string encoding;
  bool quiet = false;
  std::vector<std::string> paths;
};

constexpr std::string_view kUsage =
    R"(Usage: kovrel-format [OPTION]... [PATH]...
Formats JASS, vJass and Zinc scripts. With no PATH, or PATH "-", it reads
standard input and writes the result to standard output; with one file, it
writes the formatted file to standard output. Folders are searched for .j,
.ai, .zn, .vj and .jass files (hidden folders are skipped).

Modes:
  -i, --in-place        rewrite each file whose formatting differs
      --check           write nothing; list the files that would change and
                        exit with status 1 if there is one
      --diff            write nothing; print a unified diff of what would
                        change and exit with status 1 if there is one

Formatting:
      --no-format-spaces  only re-indent; leave the spacing of every line alone
      --brackets          put a space inside parentheses: f( a, b )
      --no-comma          leave commas as they are (no space after them)
      --eol=keep|crlf|lf  line ends of the output; keep (the default) uses
                          the one each file uses most (a lone CR only in a
                          file without LFs), CR LF if it has none. A line
                          break inside a string is always kept.

Files:
      --encoding=NAME   read and write NAME instead of UTF-8: one that keeps
                        the bytes of ASCII (windows-1252, gbk, big5,
                        shift_jis, euc-kr, cp949, koi8-r, ...), or UTF-16
                        or UTF-32; a byte-order mark is always kept
      --fast            skip the check that code, strings and comments stay
                        the same
  -q, --quiet           print nothing but errors
      --help            show this help and exit
      --version         show the version and exit

What is kept: only white space around code changes. Code tokens, strings and
rawcodes (line breaks inside them too), and the text of every comment come
back as written; so do comment lines, lines inside a block comment or a
string, and blank lines (but for those at the ends of the text and, in Zinc,
those right above a lone brace). Before anything is written, the result is
read again and compared with the input (code, strings, comments); if anything
differs, nothing is written for that file. A file that cannot be read,
decoded or written is left as it was, and the other files are still
formatted. Only regular files are rewritten, keeping their owner, mode,
ACLs, extended attributes and hard links; a file that changed since it was
read, or is read-only, is left alone.

Exit status: 0 success; 1 --check or --diff found a file that would change;
2 an error (bad input, a file that could not be read or written, bad usage).

Examples:
  Editor external tool (filter the current buffer):
    kovrel-format --eol=crlf < "$FILE"
  Pre-commit check:
    kovrel-format --check scripts/ || { echo "run kovrel-format -i scripts/"; exit 1; }
  A folder of map scripts saved by an older editor, in place:
    kovrel-format -i --encoding=windows-1252 maps/
  Review what would change:
    kovrel-format --diff war3map.j | less
)";

int UsageError(const std::string& message) {
  std::cerr << "kovrel-format: " << message << "\nTry 'kovrel-format --help'.\n";
  return 2;
}

// Returns -1 when the arguments are fine, else the exit status.
int Parse(int argc, char** argv, Arguments& args) {
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (optionsEnd || arg == "-" || !arg.starts_with("-")) {
      args.paths.emplace_back(arg);
    } else if (arg == "--") {
      optionsEnd = true;
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--version") {
      std::cout << "kovrel-format " KOVREL_VERSION "\n";
      return 0;
    } else if (arg == "-i" || arg == "--in-place" || arg == "--check" || arg == "--diff") {
      const Mode mode = arg == "--check"  ? Mode::Check
                        : arg == "--diff" ? Mode::Diff
                                          : Mode::InPlace;
      if (args.mode != Mode::Print && args.mode != mode) {
        return UsageError("choose one of -i, --check and --diff");
      }
      args.mode = mode;
    } else if (arg == "--no-format-spaces") {
      args.settings.options.FormatSpaces = false;
    } else if (arg == "--brackets") {
      args.settings.options.IncludeBrackets = true;
    } else if (arg == "--no-comma") {
      args.settings.options.IncludeComma = false;
    } else if (arg == "--eol=keep") {
      args.settings.eol = Eol::Keep;
    } else if (arg == "--eol=crlf") {
      args.settings.eol = Eol::CrLf;
    } else if (arg == "--eol=lf") {
      args.settings.eol = Eol::Lf;
    } else if (arg.starts_with("--encoding=")) {
      args.encoding = arg.substr(std::string_view("--encoding=").size());
      if (args.encoding.empty()) return UsageError("--encoding needs a name");
    } else if (arg == "--fast") {
      args.settings.fast = true;
    } else if (arg == "-q" || arg == "--quiet") {
      args.quiet = true;
    } else {
      return UsageError("unknown option '" + std::string(arg) + "'");
    }
  }
  return -1;
}

struct Input {
  std::string name;  // as shown in messages and diffs
  fs::path path;     // empty for standard input
};

class Runner {
 public:
  Runner(const Arguments& args, Codec* codec)
      : args_(args), job_(args.settings, codec), utf8_(codec == nullptr) {}

  int Run(const std::vector<Input>& inputs) {
    progress_ = !args_.quiet && inputs.size() > 1 && ::isatty(STDERR_FILENO);
    for (size_t i = 0; i < inputs.size(); ++i) {
      try {
        Handle(inputs[i]);
      } catch (const std::bad_alloc&) {
        Error(inputs[i].name, "not enough memory to format it");
      }
      if (progress_)
        std::cerr << "\rkovrel-format: " << i + 1 << "/" << inputs.size() << " files" << std::flush;
    }
    if (progress_) std::cerr << "\r\033[K" << std::flush;
    return failed_ ? 2 : (wouldChange_ ? 1 : 0);
  }

  void Error(const std::string& name, const std::string& problem) {
    if (progress_) std::cerr << "\r\033[K";
    std::cerr << "kovrel-format: " << ShownName(name) << ": " << problem << "\n";
    failed_ = true;
  }

 private:
  void Handle(const Input& input) {
    InputBytes file;
    FileIdentity identity;
    kovrel::cli::Error problem;
    const bool read = input.path.empty() ? ReadStandardInput(file, utf8_, problem)
                                         : ReadRegularFile(input.path, file, identity, problem);
    if (!read) return Error(input.name, problem.message);
    const std::string_view bytes = file.View();
    Outcome outcome = job_.Format(bytes);
    if (outcome.kind == Outcome::Failed) return Error(input.name, outcome.error.message);
    const bool changed = outcome.kind == Outcome::Changed;

    switch (args_.mode) {
      case Mode::Print:
        for (const std::string& piece : outcome.output) Write(piece);
        break;
      case Mode::InPlace:
        if (changed && !replacer_.Replace(input.path, identity, bytes, outcome.output, problem))
          Error(input.name, problem.message);
        break;
      case Mode::Check:
        if (changed) {
          wouldChange_ = true;
          if (!args_.quiet) Write(ShownName(input.name) + "\n");
        }
        break;
      case Mode::Diff:
        if (changed) {
          wouldChange_ = true;
          const std::string formatted = Joined(outcome.output);
          outcome.output.clear();
          Write(UnifiedDiff(SplitByteLines(bytes), SplitByteLines(formatted), input.name,
                            input.name + " (formatted)"));
        }
        break;
    }
  }

  void Write(const std::string& bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() && !writeFailed_) {
      writeFailed_ = true;
      Error("<stdout>", std::string("cannot write: ") + std::strerror(errno));
    }
  }

  const Arguments& args_;
  FormatJob job_;
  FileReplacer replacer_;
  bool utf8_;
  bool progress_ = false;
  bool failed_ = false;
  bool wouldChange_ = false;
  bool writeFailed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  if (const int status = Parse(argc, argv, args); status >= 0) return status;

  std::unique_ptr<Codec> codec;
  if (!IsUtf8Name(args.encoding)) {
    kovrel::cli::Error problem;
    codec = Codec::Open(args.encoding, problem);
    if (!codec) return UsageError(problem.message);
  }

  if (args.paths.empty()) args.paths.emplace_back("-");
  std::vector<Input> inputs;
  bool badPath = false;
  for (const std::string& path : args.paths) {
    if (path == "-") {
      if (args.mode == Mode::InPlace) return UsageError("-i cannot rewrite standard input");
      inputs.push_back({"<stdin>", {}});
      continue;
    }
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
      std::vector<FolderProblem> problems;
      for (const fs::path& file : ScriptFilesIn(path, problems))
        inputs.push_back({file.string(), file});
      for (const FolderProblem& problem : problems) {
        std::cerr << "kovrel-format: " << ShownName(problem.folder.string()) << ": "
                  << problem.error.message << "\n";
        badPath = true;
      }
    } else {
      inputs.push_back({path, path});
    }
  }
  if (args.mode == Mode::Print && (inputs.size() > 1 || args.paths.size() > 1)) {
    return UsageError("several inputs need -i, --check or --diff");
  }

  Runner runner(args, codec.get());
  const int status = runner.Run(inputs);
  if (std::fflush(stdout) != 0) {
    runner.Error("<stdout>", std::string("cannot write: ") + std::strerror(errno));
    return 2;
  }
  return badPath ? 2 : status;
}
