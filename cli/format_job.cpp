#include "format_job.h"

namespace kovrel::cli {

FormatJob::FormatJob(const JobSettings& settings, Codec& codec) : settings_(settings), codec_(codec) {
  state_.KeepInputLines = false;
  state_.FillTables();
}

Outcome FormatJob::Format(std::string_view bytes) {
  Outcome outcome;
  std::vector<Text> lines;
  Text lineEnd;
  if (const auto error = codec_.DecodeLines(bytes, lines, lineEnd)) {
    outcome.problem = error->problem + " at byte offset " + std::to_string(error->offset);
    return outcome;
  }
  if (settings_.eol == Eol::Lf) lineEnd = u"\n";
  if (settings_.eol == Eol::CrLf) lineEnd = u"\r\n";

  state_.IndentLines(std::move(lines), settings_.options, nullptr);
  state_.Finish(u"'");
  if (!codec_.EncodeLines(state_.Lines.Items(), lineEnd, outcome.output)) {
    outcome.problem = "the result cannot be written in " + codec_.Name();
    return outcome;
  }
  state_.Lines.Clear();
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
