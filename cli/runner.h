#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "arguments.h"
#include "codec.h"
#include "file_replacing.h"
#include "format_job.h"
#include "job_settings.h"

namespace kovrel::cli {

struct Input {
  std::string name;              // as shown in messages and diffs
  std::filesystem::path path;    // empty for standard input
  std::filesystem::path lookup;  // where .editorconfig is looked for; empty: nowhere
  // Other names of the same file, whose changes a git-aware run adds.
  std::vector<std::filesystem::path> aliases;
};

// What handling one input came to: what goes to standard output and to
// standard error, in the inputs' order whichever worker handled it.
struct Handled {
  enum Kind { Changed, Unchanged, Failed, Skipped } kind = Failed;
  Pieces out;  // in pieces: a large output is not joined only to be written
  std::string err;
  // For reports in JSON or as GitHub annotations: what formatting found,
  // and why a file failed.
  std::vector<Finding> findings;
  std::string error;
  // What the file's own code said where no setting did (TakenFromCode).
  std::string taken;
  std::optional<Language> languageOfCode;
  std::optional<std::u16string> indentOfCode;
};

// Handles inputs one at a time with the settings its .editorconfig and the
// command line give each; one a thread.
class Worker {
 public:
  explicit Worker(const Arguments& args);
  Handled Handle(const Input& input);

 private:
  Handled HandleAsText(const Input& input);
  // Replaces the text reports of --check and the warnings with the output
  // format's.
  void Report(const Input& input, Handled& handled) const;
  // The job for an input, or nullptr with the reason in handled.
  FormatJob* JobFor(const Input& input, bool& skip, Handled& handled);
  std::string Colored(const std::string& diff) const;

  const Arguments& args_;
  std::map<std::string, std::unique_ptr<Codec>> codecs_;
  std::unique_ptr<FormatJob> job_;
  FileReplacer replacer_;
  bool utf8_ = true;
  Codec* codec_ = nullptr;  // the file's encoding, where it is not UTF-8
  bool color_;
  bool warn_;  // print the findings as warnings
};

// Formats the inputs as the arguments say: files spread over one worker per
// core (more, where rewriting files waits on the disk), their output and
// messages in the inputs' order.
class Runner {
 public:
  explicit Runner(const Arguments& args) : args_(args) {}

  // The exit status: 0, 1 when --check or --diff found a file that would
  // change, 2 after any error. summary: whether a closing line counts the
  // files (a folder was walked).
  int Run(const std::vector<Input>& inputs, bool summary);
  // Reports an error about name and remembers it for the exit status.
  void Error(const std::string& name, const std::string& problem);
  // Whether writing to standard output failed (and was reported).
  bool WriteFailed() const { return writeFailed_; }

 private:
  void Emit(const std::string& name, const Handled& handled);
  // The closing lines of a run over many files.
  void Summary() const;

  const Arguments& args_;
  bool progress_ = false;
  bool failed_ = false;
  bool writeFailed_ = false;
  size_t changed_ = 0;
  size_t unchanged_ = 0;
  size_t errors_ = 0;
  size_t skipped_ = 0;
  // For the summary: files with warnings (name, count), files refused
  // (name, why), and what files' code said.
  std::vector<std::pair<std::string, size_t>> warned_;
  std::vector<std::pair<std::string, std::string>> refused_;
  size_t zincByCode_ = 0;
  std::map<std::u16string, size_t> indentsByCode_;
};

}  // namespace kovrel::cli
