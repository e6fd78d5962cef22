#include "format_job.h"

#include "code_tokens.h"

namespace kovrel::cli {

namespace {

// The line end of the first line break, CR LF when there is none.
TextView FirstLineEnd(TextView text) {
  const size_t at = text.find_first_of(u"\r\n");
  if (at == TextView::npos) return u"\r\n";
  if (text[at] == u'\n') return u"\n";
  return at + 1 < text.size() && text[at + 1] == u'\n' ? u"\r\n" : u"\r";
}

}  // namespace

FormatJob::FormatJob(const JobSettings& settings, Codec& codec) : settings_(settings), codec_(codec) {
  state_.KeepInputLines = false;
  state_.FillTables();
}

Outcome FormatJob::Format(std::string_view bytes) {
  Outcome outcome;
  Text text;
  if (const auto error = codec_.Decode(bytes, text)) {
    outcome.problem = error->problem + " at byte offset " + std::to_string(error->offset);
    return outcome;
  }
  if (!codec_.AlwaysRoundTrips()) {
    // Lines the engine leaves alone must come back byte for byte.
    std::string again;
    if (!codec_.Encode(text, again) || again != bytes) {
      outcome.problem = "cannot be written back byte for byte in " + codec_.Name();
      return outcome;
    }
  }
  const TextView eol = settings_.eol == Eol::Lf     ? u"\n"
                       : settings_.eol == Eol::CrLf ? u"\r\n"
                                                    : FirstLineEnd(text);
  state_.Indent(text, settings_.options, nullptr);
  state_.Finish(u"'");

  Text output;
  size_t size = 0;
  for (const Text& line : state_.Lines.Items()) size += line.size() + eol.size();
  output.reserve(size);
  for (const Text& line : state_.Lines.Items()) {
    output += line;
    output += eol;
  }
  if (afterFormat) afterFormat(output);

  if (!settings_.fast) {
    if (const auto line = FirstCodeChange(text, output)) {
      outcome.problem = "formatting would change the code at line " + std::to_string(*line) +
                        "; nothing written (a bug in Kovrel; --fast skips this check)";
      return outcome;
    }
  }
  if (!codec_.Encode(output, outcome.output)) {
    outcome.problem = "the result cannot be written in " + codec_.Name();
    return outcome;
  }
  outcome.kind = outcome.output == bytes ? Outcome::Unchanged : Outcome::Changed;
  return outcome;
}

}  // namespace kovrel::cli
