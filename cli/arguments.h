#pragma once

#include <string>
#include <vector>

#include "file_settings.h"
#include "git_lines.h"
#include "kovrel/formatter.h"

namespace kovrel::cli {

enum class Mode { Print, InPlace, Check, Diff };
enum class Color { Auto, Always, Never };

// How --check's list and the warnings are written: as text for people, one
// JSON object a line for programs, or as GitHub Actions annotations.
enum class OutputFormat { Text, Json, Github };

struct Arguments {
  Mode mode = Mode::Print;
  // What the command line sets; .editorconfig fills in the rest.
  FileSettings given;
  bool fast = false;
  bool quiet = false;
  // Say for each file what its own code decided (language, indentation).
  bool verbose = false;
  bool noConfig = false;
  // Serve the Language Server Protocol instead of formatting files.
  bool lsp = false;
  bool stdio = false;  // the transport of --lsp, which language clients name
  std::vector<LineRange> lines;
  std::vector<std::string> excludes;
  // Names standard input, for .editorconfig and messages.
  std::string stdinPath;
  Color color = Color::Auto;
  OutputFormat outputFormat = OutputFormat::Text;
  // Only the lines git shows as changed (--changed[=REF], --staged).
  std::optional<GitChanges> git;
  std::vector<std::string> paths;
};

// Reads the command line. Returns -1 when the work is to be done, else the
// exit status: 0 after --help or --version (printed), 2 after a usage error
// (reported).
int ParseArguments(int argc, char** argv, Arguments& args);

// Reports a usage error; returns the exit status 2.
int UsageError(const std::string& message);

}  // namespace kovrel::cli
