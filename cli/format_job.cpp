#include "format_job.h"

#include "file_io.h"

namespace kovrel::cli {

namespace {

// Encodes the formatter's output lines as they come.
class EncodingSink : public LineSink {
 public:
  EncodingSink(Codec& codec, TextView lineEnd, std::string& bytes)
      : codec_(codec), lineEnd_(lineEnd), bytes_(bytes) {}
  void Line(TextView line) override {
    ok_ = ok_ && codec_.Append(line, bytes_) && codec_.Append(lineEnd_, bytes_);
  }
  bool ok() const { return ok_; }

 private:
  Codec& codec_;
  TextView lineEnd_;
  std::string& bytes_;
  bool ok_ = true;
};

}  // namespace

FormatJob::FormatJob(const JobSettings& settings, Codec& codec)
    : settings_(settings), codec_(codec) {
  state_.FillTables();
}

Outcome FormatJob::Format(std::string_view bytes) {
  Outcome outcome;
  FileFacts facts;
  if (const auto error = codec_.Examine(bytes, facts)) {
    outcome.problem = error->problem + " at byte offset " + std::to_string(error->offset);
    return outcome;
  }
  Text lineEnd = facts.firstLineEnd;
  if (settings_.eol == Eol::Lf) lineEnd = u"\n";
  if (settings_.eol == Eol::CrLf) lineEnd = u"\r\n";

  // The output is the input plus its indentation. Pages reserved but never
  // written cost no memory, while growing the buffer would copy it.
  outcome.output.reserve(2 * bytes.size() + 4096);
  AdviseHugePages(outcome.output.data(), outcome.output.capacity());
  codec_.Begin(outcome.output);
  EncodingSink sink(codec_, lineEnd, outcome.output);
  LineFormatter formatter(state_, settings_.options, facts.zinc, u"'", sink);
  codec_.ForEachLine(bytes, [&](TextView line) { formatter.Add(line); });
  formatter.End();
  if (!sink.ok()) {
    outcome.output.clear();
    outcome.problem = "the result cannot be written in " + codec_.Name();
    return outcome;
  }
  if (afterFormat) afterFormat(outcome.output);

  if (!settings_.fast) {
    if (const auto line = codec_.FirstCodeChange(bytes, outcome.output)) {
      outcome.output.clear();
      outcome.problem = "formatting would change the code at line " + std::to_string(*line) +
                        "; nothing written (a bug in Kovrel; --fast skips this check)";
      return outcome;
    }
  }
  outcome.kind = outcome.output == bytes ? Outcome::Unchanged : Outcome::Changed;
  return outcome;
}

}  // namespace kovrel::cli
