#include "format_job.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "code_tokens.h"
#include "file_io.h"
#include "script_parts.h"
#include "utf8.h"

namespace kovrel::cli {

namespace {

// Encodes the formatter's output lines as they come. Every piece of text is
// encoded on its own, so the line end is encoded once.
class EncodingSink : public LineSink {
 public:
  EncodingSink(Codec& codec, TextView lineEnd, std::string& bytes)
      : codec_(codec), bytes_(bytes), ok_(codec.Append(lineEnd, lineEnd_)) {}
  void Line(TextView line) override {
    ok_ = ok_ && codec_.Append(line, bytes_);
    bytes_ += lineEnd_;
  }
  bool ok() const { return ok_; }

 private:
  Codec& codec_;
  std::string lineEnd_;
  std::string& bytes_;
  bool ok_;
};

bool SameBytes(const Pieces& pieces, std::string_view bytes) {
  for (const std::string& piece : pieces) {
    if (!bytes.starts_with(piece)) return false;
    bytes.remove_prefix(piece.size());
  }
  return bytes.empty();
}

// One part of a script cut at PartStarts, formatted on a thread of its own
// into a buffer of its own (the first part straight into the output).
struct Part {
  std::string_view input;
  std::string* output;
  std::string ownOutput;
  std::optional<FormatterState> ownState;
  std::optional<EncodingSink> sink;
  std::optional<LineFormatter> formatter;
  LineCarry carry;
  PartComparison check{std::nullopt, true};
};

// What a part that is not the first assumes the lines before it left.
constexpr LineCarry kPartStart{0, 0, false, true};

// Parts smaller than this are not worth a thread.
constexpr size_t kLeastPart = 512 << 10;

}  // namespace

std::string Joined(const Pieces& pieces) {
  std::string joined;
  for (const std::string& piece : pieces) joined += piece;
  return joined;
}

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
  std::string& first = outcome.output.emplace_back();
  first.reserve(2 * bytes.size() + 4096);
  AdviseHugePages(first.data(), first.capacity());
  codec_.Begin(first);
  Result result;
  if (!FormatInParts(bytes, facts, lineEnd, outcome.output, result))
    FormatWhole(bytes, facts, lineEnd, outcome.output.front(), result);
  if (!result.encoded) {
    outcome.output.clear();
    outcome.problem = "the result cannot be written in " + codec_.Name();
    return outcome;
  }
  if (result.changedLine) {
    outcome.output.clear();
    outcome.problem = "formatting would change the code at line " +
                      std::to_string(*result.changedLine) +
                      "; nothing written (a bug in Kovrel; --fast skips this check)";
    return outcome;
  }
  outcome.kind = SameBytes(outcome.output, bytes) ? Outcome::Unchanged : Outcome::Changed;
  return outcome;
}

void FormatJob::FormatWhole(std::string_view bytes, const FileFacts& facts, TextView lineEnd,
                            std::string& output, Result& result) {
  EncodingSink sink(codec_, lineEnd, output);
  LineFormatter formatter(state_, settings_.options, facts.zinc, u"'", sink);
  codec_.ForEachLine(bytes, [&](TextView line) { formatter.Add(line); });
  formatter.End();
  result.encoded = sink.ok();
  if (!result.encoded) return;
  if (afterFormat) afterFormat(output);
  if (!settings_.fast) result.changedLine = codec_.FirstCodeChange(bytes, output);
}

bool FormatJob::FormatInParts(std::string_view bytes, const FileFacts& facts, TextView lineEnd,
                              Pieces& pieces, Result& result) {
  if (!codec_.IsUtf8()) return false;
  const std::string_view text = bytes.substr(facts.textBegin);
  // Two parts a core: a core that is slower for a while (a shared machine)
  // then does fewer of them.
  const size_t cores = std::max(1U, std::thread::hardware_concurrency());
  const size_t most = settings_.parts > 0 ? settings_.parts : 2 * cores;
  const size_t count = std::min(most, text.size() / kLeastPart);
  if (count < 2) return false;
  std::vector<size_t> near;
  for (size_t k = 1; k < count; ++k) near.push_back(k * text.size() / count);
  std::vector<size_t> cuts = PartStarts(text, facts.zinc, near);
  if (cuts.empty()) return false;

  cuts.insert(cuts.begin(), 0);
  cuts.push_back(text.size());
  std::vector<Part> parts(cuts.size() - 1);
  pieces.reserve(parts.size());  // the first piece stays where the first part writes
  for (size_t k = 0; k < parts.size(); ++k) {
    Part& part = parts[k];
    part.input = text.substr(cuts[k], cuts[k + 1] - cuts[k]);
    part.output = &pieces.front();
    if (k > 0) {
      part.ownOutput.reserve(2 * part.input.size() + 4096);
      AdviseHugePages(part.ownOutput.data(), part.ownOutput.capacity());
      part.output = &part.ownOutput;
      part.ownState.emplace(state_);
    }
  }
  auto run = [&](size_t k) {
    Part& part = parts[k];
    const size_t outputBegin = part.output->size();
    FormatterState& state = part.ownState ? *part.ownState : state_;
    part.sink.emplace(codec_, lineEnd, *part.output);
    if (k == 0) {
      part.formatter.emplace(state, settings_.options, facts.zinc, u"'", *part.sink);
    } else {
      part.formatter.emplace(state, settings_.options, facts.zinc, u"'", *part.sink, kPartStart);
    }
    ForEachUtf8Line(part.input, [&](TextView line) { part.formatter->Add(line); });
    const bool last = k + 1 == parts.size();
    if (last) {
      part.formatter->End();
    } else {
      part.formatter->Flush();
      part.carry = part.formatter->Carry();
    }
    if (afterFormat) afterFormat(*part.output);
    if (!settings_.fast)
      part.check =
          ComparePart(part.input, std::string_view(*part.output).substr(outputBegin), last);
  };
  {
    std::atomic<size_t> next = 0;
    auto work = [&] {
      for (size_t k = next++; k < parts.size(); k = next++) run(k);
    };
    std::vector<std::jthread> threads;
    for (size_t t = 1; t < std::min(cores, parts.size()); ++t) threads.emplace_back(work);
    work();
  }

  // Where a part did not begin as the lines before it left things, the part
  // before it formats the rest, and the check looks at the whole output.
  size_t used = parts.size();
  for (size_t k = 1; k < parts.size(); ++k) {
    if (parts[k - 1].carry == kPartStart) continue;
    Part& before = parts[k - 1];
    for (size_t j = k; j < parts.size(); ++j)
      ForEachUtf8Line(parts[j].input, [&](TextView line) { before.formatter->Add(line); });
    before.formatter->End();
    used = k;
    break;
  }
  for (size_t k = 1; k < used; ++k) pieces.push_back(std::move(parts[k].ownOutput));
  result.encoded = true;
  if (settings_.fast) return true;
  bool whole = used < parts.size();
  for (size_t k = 0; k < used && !whole; ++k) {
    if (!parts[k].check.clean) whole = true;
  }
  if (whole) {
    result.changedLine = FirstCodeChange(bytes, Joined(pieces));
    return true;
  }
  for (size_t k = 0; k < used; ++k) {
    if (const auto at = parts[k].check.changedAt) {
      result.changedLine = LineOf(text, cuts[k] + *at);
      break;
    }
  }
  return true;
}

}  // namespace kovrel::cli
