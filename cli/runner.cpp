#include "runner.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <functional>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "file_reading.h"
#include "paths.h"
#include "script_files.h"
#include "signals.h"
#include "system.h"
#include "unified_diff.h"

namespace kovrel::cli {

namespace {

std::string Line(const std::string& name, const std::string& problem) {
  return "kovrel-format: " + ShownName(name) + ": " + problem + "\n";
}



// What to do with a temporary file of ours that a cut-short run left.
std::string LeftOverAdvice(const std::filesystem::path& file, const std::string& copy) {
  const std::string shown = ShownName(copy);
  if (copy.find(std::string(kLeftOverMark) + "old-") != std::string::npos) {
    // Copied back through the file, which keeps its other hard links.
    return "left alone: " + shown +
           " holds its content from before a rewrite that was cut short, and the file may be "
           "half written; restore it with: " +
           RestoreCommand(copy, Utf8Of(file)) + " (or remove the copy if the file is whole)";
  }
  return "left alone: " + shown +
         " is new content that a cut-short run left beside it; the file itself is whole: "
         "remove the copy";
}

}  // namespace

namespace {


}  // namespace

Worker::Worker(const Arguments& args) : args_(args) {
  color_ = args.color == Color::Always || (args.color == Color::Auto && ::isatty(STDOUT_FILENO));
  // Other output formats carry the warnings themselves.
  warn_ = !args.quiet && args.outputFormat == OutputFormat::Text &&
          !(args.mode == Mode::Print && ErrorsJoinTheOutput());
  if (!args.quiet) {
    // At once, not in the file's turn: should the write be cut short, this
    // line tells where the old content is.
    replacer_.onBackup = [](const std::filesystem::path& file, const std::string& copy) {
      std::cerr << "kovrel-format: " + ShownName(Utf8Of(file)) +
                       ": is rewritten through itself, as a new file could not keep its "
                       "hard links, owner or attributes; its old content is kept in " +
                       ShownName(copy) + " until that is done\n"
                << std::flush;
    };
  }
}

FormatJob* Worker::JobFor(const Input& input, bool& skip, Handled& handled) {
  FileSettings settings;
  if (const auto error = SettingsFor(args_, input.lookup, settings)) {
    handled.err = Line(input.name, error->message);
    return nullptr;
  }
  skip = settings.skip.value_or(false);
  JobSettings job = JobSettingsOf(settings, args_);
  Codec* codec = nullptr;
  const std::string encoding = settings.encoding.value_or("utf-8");
  job.byteOrderMark = encoding == "utf-8-bom";
  job.encodingFrom = settings.encodingFrom.value_or("");
  if (!IsUtf8Name(encoding) && !job.byteOrderMark) {
    std::unique_ptr<Codec>& cached = codecs_[encoding];
    if (!cached) {
      kovrel::cli::Error error;
      cached = Codec::Open(encoding, error);
      if (!cached) {
        codecs_.erase(encoding);
        handled.err = Line(input.name, error.message);
        return nullptr;
      }
    }
    codec = cached.get();
  }
  utf8_ = codec == nullptr;
  codec_ = codec;
  job_ = std::make_unique<FormatJob>(job, codec);
  return job_.get();
}

Handled Worker::Handle(const Input& input) {
  Handled handled = HandleAsText(input);
  if (args_.outputFormat != OutputFormat::Text) Report(input, handled);
  return handled;
}

namespace {

// A GitHub Actions workflow command's text: what would end or split it
// escaped; in a property, ":" and "," too.
std::string GithubEscaped(std::string_view text, bool property) {
  std::string out;
  for (const char c : text) {
    if (c == '%') {
      out += "%25";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else if (property && c == ':') {
      out += "%3A";
    } else if (property && c == ',') {
      out += "%2C";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

void Worker::Report(const Input& input, Handled& handled) const {
  // The list of files goes (the warnings were never written); messages for
  // people and the summary stay on standard error.
  const bool check = args_.mode == Mode::Check;
  if (check) handled.out.clear();
  if (handled.kind == Handled::Failed && handled.error.empty()) {
    // The message without "kovrel-format: NAME: " and its line end.
    std::string_view message = handled.err;
    message = message.substr(0, message.find('\n'));
    const std::string prefix = "kovrel-format: " + ShownName(input.name) + ": ";
    if (message.starts_with(prefix)) message.remove_prefix(prefix.size());
    handled.error = message;
  }
  std::string report;
  if (args_.outputFormat == OutputFormat::Json) {
    nlohmann::json object = {{"file", input.name}};
    if (handled.kind == Handled::Skipped) {
      object["skipped"] = true;
    } else if (handled.kind == Handled::Failed) {
      object["error"] = handled.error;
    } else {
      object[check ? "changed" : "reformatted"] = handled.kind == Handled::Changed;
    }
    nlohmann::json findings = nlohmann::json::array();
    for (const Finding& finding : handled.findings)
      findings.push_back({{"line", finding.line}, {"message", finding.message}});
    object["findings"] = std::move(findings);
    // A name that is not UTF-8 is shown with replacement characters.
    report = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  } else {
    const std::string file = "file=" + GithubEscaped(input.name, true);
    for (const Finding& finding : handled.findings)
      report += "::warning " + file + ",line=" + std::to_string(finding.line) +
                "::" + GithubEscaped(finding.message, false) + "\n";
    if (handled.kind == Handled::Failed) {
      report += "::error " + file + "::" + GithubEscaped(handled.error, false) + "\n";
    } else if (check && handled.kind == Handled::Changed) {
      report += "::error " + file + "::not formatted as kovrel-format formats it\n";
    }
  }
  handled.out.push_back(std::move(report));
}

Handled Worker::HandleAsText(const Input& input) {
  Handled handled;
  try {
    bool skip = false;
    FormatJob* job = JobFor(input, skip, handled);
    if (job == nullptr) return handled;
    // A file its settings leave alone is not even read, but by a filter,
    // which must hand its input back.
    if (skip && args_.mode != Mode::Print) {
      handled.kind = Handled::Skipped;
      return handled;
    }
    // What an interrupted run left beside the file comes first: the file may
    // be half written, and its old content is in the copy.
    if (!input.path.empty()) {
      bool refused = false;
      for (const LeftOver& copy : LeftOvers(input.path)) {
        if (copy.trusted) {
          handled.err += Line(input.name, LeftOverAdvice(input.path, copy.path));
          refused = true;
        } else {
          // Never offered as a restore: it may be someone else's.
          handled.err += Line(input.name, "beside it, " + ShownName(copy.path) +
                                              " is named as the copies a cut-short run leaves "
                                              "are, but is not a regular file owned by the "
                                              "file's owner or by you: it is no copy of ours; "
                                              "check who put it there");
        }
      }
      if (refused) return handled;
    }
    InputBytes file;
    FileIdentity identity;
    kovrel::cli::Error problem;
    if (input.path.empty() && ::isatty(STDIN_FILENO) == 1 && !args_.quiet) {
      std::cerr << "kovrel-format: reading a script from standard input; end it with "
                << kEndOfInputKeys << " (Ctrl-C quits)" << std::endl;
    }
    const bool read = input.path.empty() ? ReadStandardInput(file, utf8_, problem)
                                         : ReadRegularFile(input.path, file, identity, problem);
    if (!read) {
      handled.err = Line(input.name, problem.message);
      return handled;
    }
    std::string_view bytes = file.View();
    if (skip) {
      handled.kind = Handled::Skipped;
      handled.out.emplace_back(bytes);
      return handled;
    }
    std::optional<std::string> staged;
    if (args_.git && !input.path.empty()) {
      // --check and --diff judge what would be committed: the staged text.
      const bool judgeStaged = args_.mode == Mode::Check || args_.mode == Mode::Diff;
      std::function<std::string(std::string_view)> asText;
      if (codec_ != nullptr && !codec_->KeepsAscii()) {
        asText = [this](std::string_view raw) {
          std::string text;
          std::string mark;
          codec_->ToUtf8(raw, text, mark);
          return text;
        };
      }
      ChangedLines changed;
      if (const auto error =
              ChangedLinesOf(input.path, bytes, *args_.git, judgeStaged, asText, changed)) {
        handled.err = Line(input.name, error->message);
        return handled;
      }
      for (const std::filesystem::path& alias : input.aliases) {
        ChangedLines more;
        if (const auto error = ChangedLinesOf(alias, bytes, *args_.git, judgeStaged, asText, more)) {
          handled.err = Line(input.name, error->message);
          return handled;
        }
        changed.all = changed.all || more.all;
        changed.lines.insert(changed.lines.end(), more.lines.begin(), more.lines.end());
      }
      // No line changed: a range past every line formats none.
      if (!changed.all)
        job->SetLines(changed.lines.empty() ? std::vector<LineRange>{{SIZE_MAX, SIZE_MAX}}
                                            : std::move(changed.lines));
      staged = std::move(changed.judged);
      if (staged) bytes = *staged;
    }
    Outcome outcome = job->Format(bytes);
    handled.findings = outcome.findings;
    handled.taken = TakenFromCode(outcome);
    handled.languageOfCode = outcome.languageOfCode;
    handled.indentOfCode = outcome.indentOfCode;
    if (args_.verbose && !handled.taken.empty()) handled.err += Line(input.name, handled.taken);
    if (warn_) {
      // As compilers word theirs, so that editors can jump to the line; a
      // few a file, so that a script that is not what it seems (or not
      // JASS at all) does not bury the others' messages.
      constexpr size_t kShown = 5;
      const size_t shown = std::min(outcome.findings.size(), kShown);
      for (size_t k = 0; k < shown; ++k)
        handled.err += ShownName(input.name) + ":" + std::to_string(outcome.findings[k].line) +
                       ": warning: " + outcome.findings[k].message + "\n";
      if (outcome.findings.size() > shown) {
        const size_t more = outcome.findings.size() - shown;
        handled.err += ShownName(input.name) + ": and " + std::to_string(more) + " more " +
                       (more == 1 ? "warning" : "warnings") + "\n";
      }
    }
    if (outcome.kind == Outcome::Failed) {
      handled.err += Line(input.name, outcome.error.message);
      handled.error = outcome.error.message;
      return handled;
    }
    const bool changed = outcome.kind == Outcome::Changed;
    handled.kind = changed ? Handled::Changed : Handled::Unchanged;
    switch (args_.mode) {
      case Mode::Print:
        handled.out = std::move(outcome.output);
        break;
      case Mode::InPlace:
        if (changed && !replacer_.Replace(input.path, identity, bytes, outcome.output, problem)) {
          handled.kind = Handled::Failed;
          handled.err = Line(input.name, problem.message);
        }
        break;
      case Mode::Check:
        if (changed && !args_.quiet) handled.out.push_back(ShownName(input.name) + "\n");
        break;
      case Mode::Diff:
        if (changed) {
          std::string formatted = Joined(outcome.output);
          outcome.output.clear();
          std::string before(bytes);
          std::string header;
          if (codec_ != nullptr && !codec_->KeepsAscii()) {
            // UTF-16 and UTF-32 are compared as text, shown in UTF-8: their
            // bytes hold line breaks that are not breaks.
            std::string mark;
            std::string text;
            codec_->ToUtf8(before, text, mark);
            before.swap(text);
            codec_->ToUtf8(formatted, text, mark);
            formatted.swap(text);
            header = "# " + ShownName(input.name) + " is " + codec_->Name() +
                     "; its lines are shown as UTF-8\n";
          }
          const std::string name = ShownName(input.name);
          handled.out.push_back(
              Colored(header + UnifiedDiff(PatchLines(before), PatchLines(formatted), name,
                                           name + " (formatted)")));
        }
        break;
    }
  } catch (const std::bad_alloc&) {
    handled = Handled();
    handled.err = Line(input.name, "not enough memory to format it");
  }
  return handled;
}

// ANSI colors, as diff --color shows them: headers bold, hunk lines cyan,
// removed lines red, added lines green. A hunk's lines are counted from its
// header, so that a removed line that reads "--x" or an added one that
// reads "++x" is never taken for a file's header.
std::string Worker::Colored(const std::string& diff) const {
  if (!color_) return diff;
  std::string out;
  size_t oldLeft = 0;  // lines of the hunk still to come, on each side
  size_t newLeft = 0;
  auto count = [](std::string_view range) {  // "a,b" or "a": b, or 1
    const size_t comma = range.find(',');
    if (comma == std::string_view::npos) return size_t{1};
    size_t value = 0;
    for (const char c : range.substr(comma + 1)) {
      if (c < '0' || c > '9') break;
      value = value * 10 + static_cast<size_t>(c - '0');
    }
    return value;
  };
  for (size_t begin = 0; begin < diff.size();) {
    const size_t end = std::min(diff.find('\n', begin), diff.size() - 1) + 1;
    const std::string_view line = std::string_view(diff).substr(begin, end - begin);
    const char* color = nullptr;
    if (oldLeft > 0 || newLeft > 0) {
      if (line.starts_with("-")) {
        color = "\033[31m";
        --oldLeft;
      } else if (line.starts_with("+")) {
        color = "\033[32m";
        --newLeft;
      } else if (line.starts_with(" ")) {
        oldLeft -= oldLeft > 0;
        newLeft -= newLeft > 0;
      }
    } else if (line.starts_with("---") || line.starts_with("+++")) {
      color = "\033[1m";
    } else if (line.starts_with("@@ -")) {
      color = "\033[36m";
      const size_t plus = line.find(" +");
      oldLeft = count(line.substr(4, plus == std::string_view::npos ? 0 : plus - 4));
      newLeft = plus == std::string_view::npos ? 0 : count(line.substr(plus + 2));
    }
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

int Runner::Run(const std::vector<Input>& inputs, bool summary) {
  progress_ = !args_.quiet && inputs.size() > 1 && ::isatty(STDERR_FILENO);
  // Rewriting waits on the disk for every file (it is flushed before its
  // rename): more workers than cores keep both busy.
  const size_t cores = UsableCores();
  const size_t count = std::min(inputs.size(), args_.mode == Mode::InPlace ? 4 * cores : cores);
  std::vector<std::optional<Handled>> results(inputs.size());
  std::mutex lock;
  std::condition_variable ready;
  EndOnSignalsButWhileTemporaryFilesExist();
  {
    std::atomic<size_t> next = 0;
    size_t running = count;
    auto work = [&] {
      {
        Worker worker(args_);
        for (size_t i = next++; i < inputs.size(); i = next++) {
          Handled handled = worker.Handle(inputs[i]);
          const std::lock_guard guard(lock);
          results[i] = std::move(handled);
          ready.notify_all();
        }
      }
      const std::lock_guard guard(lock);
      --running;
      ready.notify_all();
    };
    // A single worker works on the calling thread: starting a thread costs
    // more than a small file takes.
    std::optional<Worker> lone;
    std::vector<std::jthread> workers;
    if (count == 1) {
      lone.emplace(args_);
    } else {
      for (size_t t = 0; t < count; ++t) workers.emplace_back(work);
    }
    // The calling thread writes the results as they come, in order.
    for (size_t i = 0; i < inputs.size(); ++i) {
      Handled handled;
      if (lone) {
        handled = lone->Handle(inputs[i]);
      } else {
        std::unique_lock wait(lock);
        ready.wait(wait, [&] { return results[i].has_value() || running == 0; });
        if (!results[i]) break;
        handled = std::move(*results[i]);
        results[i].reset();
      }
      Emit(inputs[i].name, handled);
      if (progress_)
        std::cerr << "\rkovrel-format: " << i + 1 << "/" << inputs.size() << " files" << std::flush;
    }
  }
  if (progress_) std::cerr << "\r\033[K" << std::flush;
  if (summary && !args_.quiet && (args_.mode == Mode::Check || args_.mode == Mode::InPlace))
    Summary();
  const bool wouldChange = changed_ > 0 && (args_.mode == Mode::Check || args_.mode == Mode::Diff);
  return failed_ ? 2 : (wouldChange ? 1 : 0);
}

void Runner::Summary() const {
  const size_t total = changed_ + unchanged_ + errors_;
  std::string line = args_.mode == Mode::Check
                         ? std::to_string(changed_) + " of " + std::to_string(total) +
                               (total == 1 ? " file" : " files") + " would change"
                         : "reformatted " + std::to_string(changed_) +
                               (changed_ == 1 ? " file, " : " files, ") +
                               std::to_string(unchanged_) + " left unchanged";
  if (errors_ > 0) line += ", " + std::to_string(errors_) + " could not be formatted";
  if (skipped_ > 0) line += ", " + std::to_string(skipped_) + " skipped by .editorconfig";
  line += "\n";
  // What the files' own code decided, where no setting did.
  std::string taken;
  if (zincByCode_ > 0)
    taken += std::to_string(zincByCode_) + (zincByCode_ == 1 ? " file" : " files") +
             " read as Zinc by their code";
  for (const auto& [unit, files] : indentsByCode_) {
    if (unit == u"    ") continue;  // what a file that says nothing gets too
    taken += taken.empty() ? "" : "; ";
    taken += std::to_string(files) + (files == 1 ? " file" : " files") + " indented by " +
             (unit == u"\t" ? std::string("a tab") : std::to_string(unit.size()) + " spaces");
  }
  if (!taken.empty()) line += "taken from the files' code: " + taken + "\n";
  // (Other output formats carry the warnings themselves.)
  if (!warned_.empty() && args_.outputFormat == OutputFormat::Text) {
    size_t warnings = 0;
    for (const auto& [name, count] : warned_) warnings += count;
    line += std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings") + " in " +
            std::to_string(warned_.size()) + (warned_.size() == 1 ? " file:\n" : " files:\n");
    for (const auto& [name, count] : warned_)
      line += "  " + ShownName(name) + ": " + std::to_string(count) + "\n";
  }
  if (!refused_.empty()) {
    line += "could not be formatted:\n";
    for (const auto& [name, why] : refused_) line += "  " + ShownName(name) + ": " + why + "\n";
  }
  std::cerr << line;
}

void Runner::Emit(const std::string& name, const Handled& handled) {
  if (!handled.findings.empty()) warned_.emplace_back(name, handled.findings.size());
  if (handled.kind == Handled::Failed) {
    // The message without "kovrel-format: NAME: " and its line end.
    std::string why = handled.error;
    if (why.empty()) {
      why = handled.err.substr(0, handled.err.find('\n'));
      const std::string prefix = "kovrel-format: " + ShownName(name) + ": ";
      if (why.starts_with(prefix)) why.erase(0, prefix.size());
    }
    refused_.emplace_back(name, std::move(why));
  }
  if (handled.languageOfCode == Language::Zinc) ++zincByCode_;
  if (handled.indentOfCode) ++indentsByCode_[*handled.indentOfCode];
  switch (handled.kind) {
    case Handled::Changed:
      ++changed_;
      break;
    case Handled::Unchanged:
      ++unchanged_;
      break;
    case Handled::Skipped:
      ++skipped_;
      break;
    case Handled::Failed:
      ++errors_;
      failed_ = true;
      break;
  }
  if (!handled.err.empty()) {
    if (progress_) std::cerr << "\r\033[K";
    std::cerr << handled.err << std::flush;
  }
  for (const std::string& piece : handled.out) {
    if (std::fwrite(piece.data(), 1, piece.size(), stdout) != piece.size() && !writeFailed_) {
      writeFailed_ = true;
      Error("<stdout>", std::string("cannot write: ") + std::strerror(errno));
    }
  }
}

void Runner::Error(const std::string& name, const std::string& problem) {
  if (progress_) std::cerr << "\r\033[K";
  std::cerr << Line(name, problem);
  failed_ = true;
}

}  // namespace kovrel::cli
