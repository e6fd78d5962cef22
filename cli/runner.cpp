#include "runner.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "file_reading.h"
#include "script_files.h"
#include "unified_diff.h"

namespace kovrel::cli {

Runner::Runner(const Arguments& args) : args_(args) {
  color_ = args.color == Color::Always || (args.color == Color::Auto && ::isatty(STDOUT_FILENO));
}

int Runner::Run(const std::vector<Input>& inputs, bool summary) {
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
  if (summary && !args_.quiet && (args_.mode == Mode::Check || args_.mode == Mode::InPlace)) {
    const size_t total = changed_ + unchanged_ + errors_;
    std::string line = args_.mode == Mode::Check
                           ? std::to_string(changed_) + " of " + std::to_string(total) +
                                 (total == 1 ? " file" : " files") + " would change"
                           : "reformatted " + std::to_string(changed_) +
                                 (changed_ == 1 ? " file, " : " files, ") +
                                 std::to_string(unchanged_) + " left unchanged";
    if (errors_ > 0) line += ", " + std::to_string(errors_) + " could not be formatted";
    if (skipped_ > 0) line += ", " + std::to_string(skipped_) + " skipped by .editorconfig";
    std::cerr << line << "\n";
  }
  const bool wouldChange = changed_ > 0 && (args_.mode == Mode::Check || args_.mode == Mode::Diff);
  return failed_ ? 2 : (wouldChange ? 1 : 0);
}

void Runner::Error(const std::string& name, const std::string& problem) {
  if (progress_) std::cerr << "\r\033[K";
  std::cerr << "kovrel-format: " << ShownName(name) << ": " << problem << "\n";
  failed_ = true;
}

FormatJob* Runner::JobFor(const Input& input, bool& skip) {
  FileSettings settings = args_.given;
  if (!args_.noConfig && !input.lookup.empty()) {
    if (const auto error = ReadEditorConfig(input.lookup, settings)) {
      Error(input.name, error->message);
      return nullptr;
    }
  }
  skip = settings.skip.value_or(false);
  JobSettings job;
  job.options.FormatSpaces = settings.spaces.value_or(true);
  job.options.IncludeBrackets = settings.brackets.value_or(false);
  job.options.IncludeComma = settings.comma.value_or(true);
  job.eol = settings.eol.value_or(Eol::Keep);
  job.indentUnit = IndentUnitOf(settings.indent.value_or("4")).value_or(u"    ");
  job.signature = settings.signature.value_or(true);
  job.lines = args_.lines;
  job.fast = args_.fast;
  Codec* codec = nullptr;
  const std::string encoding = settings.encoding.value_or("utf-8");
  job.byteOrderMark = encoding == "utf-8-bom";
  if (!IsUtf8Name(encoding) && !job.byteOrderMark) {
    std::unique_ptr<Codec>& cached = codecs_[encoding];
    if (!cached) {
      kovrel::cli::Error error;
      cached = Codec::Open(encoding, error);
      if (!cached) {
        codecs_.erase(encoding);
        Error(input.name, error.message);
        return nullptr;
      }
    }
    codec = cached.get();
  }
  utf8_ = codec == nullptr;
  job_ = std::make_unique<FormatJob>(job, codec);
  return job_.get();
}

void Runner::Handle(const Input& input) {
  bool skip = false;
  FormatJob* job = JobFor(input, skip);
  if (job == nullptr) {
    ++errors_;
    return;
  }
  InputBytes file;
  FileIdentity identity;
  kovrel::cli::Error problem;
  // A file its settings leave alone is not even read, but by a filter,
  // which must hand its input back.
  if (skip && args_.mode != Mode::Print) {
    ++skipped_;
    return;
  }
  const bool read = input.path.empty() ? ReadStandardInput(file, utf8_, problem)
                                       : ReadRegularFile(input.path, file, identity, problem);
  if (!read) {
    ++errors_;
    return Error(input.name, problem.message);
  }
  const std::string_view bytes = file.View();
  if (skip) {
    ++skipped_;
    Write(bytes);
    return;
  }
  Outcome outcome = job->Format(bytes);
  if (outcome.kind == Outcome::Failed) {
    ++errors_;
    return Error(input.name, outcome.error.message);
  }
  const bool changed = outcome.kind == Outcome::Changed;
  ++(changed ? changed_ : unchanged_);

  switch (args_.mode) {
    case Mode::Print:
      for (const std::string& piece : outcome.output) Write(piece);
      break;
    case Mode::InPlace:
      if (changed && !replacer_.Replace(input.path, identity, bytes, outcome.output, problem)) {
        --changed_;
        ++errors_;
        Error(input.name, problem.message);
      }
      break;
    case Mode::Check:
      if (changed && !args_.quiet) Write(ShownName(input.name) + "\n");
      break;
    case Mode::Diff:
      if (changed) {
        const std::string formatted = Joined(outcome.output);
        outcome.output.clear();
        Write(Colored(UnifiedDiff(SplitByteLines(bytes), SplitByteLines(formatted), input.name,
                                  input.name + " (formatted)")));
      }
      break;
  }
}

// ANSI colors, as diff --color shows them: headers bold, hunk lines cyan,
// removed lines red, added lines green.
std::string Runner::Colored(const std::string& diff) const {
  if (!color_) return diff;
  std::string out;
  for (size_t begin = 0; begin < diff.size();) {
    const size_t end = std::min(diff.find('\n', begin), diff.size() - 1) + 1;
    const std::string_view line = std::string_view(diff).substr(begin, end - begin);
    const char* color = line.starts_with("---") || line.starts_with("+++") ? "\033[1m"
                        : line.starts_with("@@")                           ? "\033[36m"
                        : line.starts_with("-")                            ? "\033[31m"
                        : line.starts_with("+")                            ? "\033[32m"
                                                                           : nullptr;
    if (color == nullptr) {
      out += line;
    } else {
      out += color;
      out += line.substr(0, line.size() - 1);
      out += "\033[m\n";
    }
    begin = end;
  }
  return out;
}

void Runner::Write(std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() && !writeFailed_) {
    writeFailed_ = true;
    Error("<stdout>", std::string("cannot write: ") + std::strerror(errno));
  }
}

}  // namespace kovrel::cli
