#include "kovrel/formatter.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "buffers.h"
#include "line_formatter.h"
#include "script_check.h"
#include "script_parts.h"
#include "utf8.h"

#ifndef KOVREL_SITE_ADDRESS
#error "KOVREL_SITE_ADDRESS is set by the build"
#endif

namespace kovrel {

const char16_t* const SiteAddress = u"" KOVREL_SITE_ADDRESS;

Text SignatureLine(TextView apostrophe) {
  Text line = u"//Code indented using Morvane";
  line.append(apostrophe);
  line.append(u"s Kovrel");
  return line;
}

Text DownloadLine() {
  return Text(u"//Download the newest version and report bugs at ") + SiteAddress;
}

bool IsZincMarker(TextView line) { return TrimView(line) == u"//! zinc"; }

namespace {

bool HoldsZincMarker(const std::vector<ScriptLine>& lines) {
  return std::any_of(lines.begin(), lines.end(),
                     [](const ScriptLine& line) { return IsZincMarker(line.text); });
}

// Where the text has an LF and a lone CR, a CR may stand inside a comment,
// and only lexing tells where its lines end.
bool NeedsLexedLines(std::string_view bytes) {
  if (bytes.find('\n') == std::string_view::npos) return false;
  for (size_t cr = bytes.find('\r'); cr != std::string_view::npos; cr = bytes.find('\r', cr + 1)) {
    if (cr + 1 == bytes.size() || bytes[cr + 1] != '\n') return true;
  }
  return false;
}

Text Decoded(std::string_view bytes) {
  Text text;
  text.reserve(bytes.size());
  AppendValidUtf8(bytes, text);
  return text;
}

}  // namespace

bool IsZinc(TextView text) { return HoldsZincMarker(SplitScript(text)); }

bool IsZinc(std::string_view utf8) {
  if (NeedsLexedLines(utf8)) return IsZinc(Decoded(utf8));
  // The marker line is ASCII, and so is everything a trim removes: look at
  // the lines that hold the marker text.
  constexpr std::string_view kMarker = "//! zinc";
  for (size_t at = utf8.find(kMarker); at != std::string_view::npos;
       at = utf8.find(kMarker, at + 1)) {
    const size_t begin = utf8.find_last_of("\r\n", at) + 1;  // npos + 1 is 0
    if (IsZincMarker(Decoded(utf8.substr(begin, LineEnd(utf8, at) - begin)))) return true;
  }
  return false;
}

const char* Describe(CodeChange::Kind kind) {
  switch (kind) {
    case CodeChange::String:
      return "a string";
    case CodeChange::Comment:
      return "a comment";
    default:
      return "the code";
  }
}

namespace {

class TextSink : public LineSink {
 public:
  TextSink(Text& out, LineBreak usual) : out_(out), usual_(BreakText(usual)) {}
  void Line(TextView line, LineBreak brk) override {
    out_.append(line);
    out_.append(brk == LineBreak::Usual ? usual_ : BreakText(brk));
  }

 private:
  Text& out_;
  TextView usual_;
};

class ListSink : public LineSink {
 public:
  explicit ListSink(LineList& lines) : lines_(lines) {}
  void Line(TextView line, LineBreak brk) override { lines_.Add(line, brk); }

 private:
  LineList& lines_;
};

class Utf8Sink : public LineSink {
 public:
  Utf8Sink(std::string& out, LineBreak usual) : out_(out) {
    AppendUtf8(BreakText(usual), usual_);
    for (LineBreak brk : {LineBreak::CrLf, LineBreak::Lf, LineBreak::Cr, LineBreak::None})
      AppendUtf8(BreakText(brk), kept_[static_cast<size_t>(brk)]);
  }
  void Line(TextView line, LineBreak brk) override {
    AppendUtf8(line, out_);
    out_ += brk == LineBreak::Usual ? usual_ : kept_[static_cast<size_t>(brk)];
  }

 private:
  std::string& out_;
  std::string usual_;
  std::string kept_[5];
};

template <class View>
std::optional<CodeChange> ChangeIn(View before, const std::optional<Difference>& difference) {
  if (!difference) return std::nullopt;
  return CodeChange{difference->kind, LineOf(before, difference->at)};
}

Signature SignatureOf(TextView apostrophe, LineBreak lineEnd) {
  return Signature(SignatureLine(apostrophe), DownloadLine(), lineEnd);
}

}  // namespace

TextResult FormatText(TextView input, const RunSettings& settings) {
  input = input.substr(0, input.find(u'\0'));
  const std::vector<ScriptLine> lines = SplitScript(input);
  TextResult result;
  TextSink sink(result.output, settings.lineEnd);
  LineFormatter formatter(settings, HoldsZincMarker(lines), sink);
  for (const ScriptLine& line : lines) formatter.Add(line.text, line.brk);
  formatter.End();
  if (settings.check) {
    const Signature signature = SignatureOf(settings.apostrophe, settings.lineEnd);
    result.change = ChangeIn(input, FindDifference(input, TextView(result.output), signature));
    if (result.change) result.output.clear();
  }
  return result;
}

void FormatterState::Einrücken(TextView input, const FormatOptions& options, TextView apostrophe,
                               ProgressSink* progress) {
  input_.assign(input.substr(0, input.find(u'\0')));
  apostrophe_.assign(apostrophe);
  const std::vector<ScriptLine> lines = SplitScript(input_);
  Lines.Clear();
  InputLines.Clear();
  ListSink sink(Lines);
  RunSettings settings;
  settings.options = options;
  settings.apostrophe.assign(apostrophe);
  LineFormatter formatter(settings, HoldsZincMarker(lines), sink);
  formatter.AddAll(lines, progress, &InputLines);
  formatter.End();
}

TextResult FormatterState::Finish() const {
  TextResult result{Lines.JoinLines(), std::nullopt};
  if (afterFormat) afterFormat(result.output);
  const Signature signature = SignatureOf(apostrophe_, LineBreak::CrLf);
  result.change = ChangeIn(TextView(input_), FindDifference(input_, result.output, signature));
  if (result.change) result.output.clear();
  return result;
}

TextResult FormatterState::Run(TextView input, const FormatOptions& options, TextView apostrophe,
                               ProgressSink* progress) {
  Einrücken(input, options, apostrophe, progress);
  return Finish();
}

namespace {

// Hands the lines of valid UTF-8 to onLine(TextView line, LineBreak brk),
// decoded, one at a time: split at CR LF, lone CR and lone LF.
template <class OnLine>
void ForEachUtf8Line(std::string_view bytes, OnLine&& onLine) {
  Text buffer;
  size_t pos = 0;
  while (pos < bytes.size()) {
    const size_t end = LineEnd(bytes, pos);
    buffer.clear();
    AppendValidUtf8(bytes.substr(pos, end - pos), buffer);
    if (end == bytes.size()) {
      onLine(TextView(buffer), LineBreak::Usual);
      break;
    }
    const bool crLf = bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
    onLine(TextView(buffer),
           crLf ? LineBreak::CrLf : (bytes[end] == '\n' ? LineBreak::Lf : LineBreak::Cr));
    pos = end + (crLf ? 2 : 1);
  }
}

// One part of a script cut at PartStarts, formatted on a thread of its own
// into a buffer of its own (the first part straight into the output).
struct Part {
  std::string_view input;
  std::string* output;
  std::string ownOutput;
  std::optional<Utf8Sink> sink;
  std::optional<LineFormatter> formatter;
  LineCarry carry;
  PartComparison check{std::nullopt, true};
};

// What a part that is not the first assumes the lines before it left.
constexpr LineCarry kPartStart{LexState::Code, 0, false, true};

// Parts smaller than this are not worth a thread.
constexpr size_t kLeastPart = 512 << 10;

std::string Joined(const std::vector<std::string>& pieces) {
  std::string joined;
  for (const std::string& piece : pieces) joined += piece;
  return joined;
}

// A large script on several threads; false when it is not cut.
bool FormatInParts(std::string_view text, bool zinc, const RunSettings& settings,
                   const Signature& signature, const std::function<void(std::string&)>& afterFormat,
                   std::vector<std::string>& pieces, std::optional<Difference>& difference) {
  // Two parts a core: a core that is slower for a while (a shared machine)
  // then does fewer of them.
  const size_t cores = std::max(1U, std::thread::hardware_concurrency());
  const size_t most = settings.parts > 0 ? settings.parts : 2 * cores;
  // Some lines only: a part could not tell its lines' numbers.
  if (!settings.lines.empty()) return false;
  const size_t count = std::min(most, text.size() / kLeastPart);
  if (count < 2) return false;
  std::vector<size_t> near;
  for (size_t k = 1; k < count; ++k) near.push_back(k * text.size() / count);
  std::vector<size_t> cuts = PartStarts(text, zinc, near);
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
      ReserveOutput(part.ownOutput, part.input.size());
      part.output = &part.ownOutput;
    }
  }
  auto run = [&](size_t k) {
    Part& part = parts[k];
    part.sink.emplace(*part.output, settings.lineEnd);
    if (k == 0) {
      part.formatter.emplace(settings, zinc, *part.sink);
    } else {
      part.formatter.emplace(settings, zinc, *part.sink, kPartStart);
    }
    ForEachUtf8Line(part.input,
                    [&](TextView line, LineBreak brk) { part.formatter->Add(line, brk); });
    const bool last = k + 1 == parts.size();
    if (last) {
      part.formatter->End();
    } else {
      part.formatter->Flush();
      part.carry = part.formatter->Carry();
    }
    if (afterFormat) afterFormat(*part.output);
    if (settings.check) part.check = ComparePart(part.input, *part.output, last, signature);
  };
  {
    // A part that fails (out of memory, say) stops the others from taking
    // more; the first failure is raised again on the caller's thread.
    std::atomic<size_t> next = 0;
    std::mutex failing;
    std::exception_ptr failure;
    auto work = [&] {
      try {
        for (size_t k = next++; k < parts.size(); k = next++) run(k);
      } catch (...) {
        next = parts.size();
        const std::lock_guard lock(failing);
        if (!failure) failure = std::current_exception();
      }
    };
    {
      std::vector<std::jthread> threads;
      for (size_t t = 1; t < std::min(cores, parts.size()); ++t) threads.emplace_back(work);
      work();
    }
    if (failure) std::rethrow_exception(failure);
  }

  // Where a part did not begin as the lines before it left things, the part
  // before it formats the rest, and the check looks at the whole output.
  size_t used = parts.size();
  for (size_t k = 1; k < parts.size(); ++k) {
    if (parts[k - 1].carry == kPartStart) continue;
    Part& before = parts[k - 1];
    for (size_t j = k; j < parts.size(); ++j) {
      ForEachUtf8Line(parts[j].input,
                      [&](TextView line, LineBreak brk) { before.formatter->Add(line, brk); });
    }
    before.formatter->End();
    used = k;
    break;
  }
  for (size_t k = 1; k < used; ++k) pieces.push_back(std::move(parts[k].ownOutput));
  if (!settings.check) return true;
  bool whole = used < parts.size();
  for (size_t k = 0; k < used && !whole; ++k) {
    if (!parts[k].check.clean) whole = true;
  }
  if (whole) {
    difference = FindDifference(text, std::string_view(Joined(pieces)), signature);
    return true;
  }
  for (size_t k = 0; k < used; ++k) {
    if (const auto& found = parts[k].check.difference) {
      difference = Difference{cuts[k] + found->at, found->kind};
      break;
    }
  }
  return true;
}

}  // namespace

std::optional<CodeChange> FindCodeChange(std::string_view before, std::string_view after,
                                         const RunSettings& settings) {
  const Signature signature = SignatureOf(settings.apostrophe, settings.lineEnd);
  return ChangeIn(before, FindDifference(before, after, signature));
}

Utf8Result FormatUtf8(std::string_view bytes, const RunSettings& settings) {
  return FormatUtf8(bytes, settings, {});
}

Utf8Result FormatUtf8(std::string_view bytes, const RunSettings& settings,
                      const std::function<void(std::string&)>& afterFormat) {
  Utf8Result result;
  const Signature signature = SignatureOf(settings.apostrophe, settings.lineEnd);
  std::string& first = result.output.emplace_back();
  ReserveOutput(first, bytes.size());
  std::optional<Difference> difference;
  const bool lexed = NeedsLexedLines(bytes);
  const bool zinc = IsZinc(bytes);
  if (lexed ||
      !FormatInParts(bytes, zinc, settings, signature, afterFormat, result.output, difference)) {
    Utf8Sink sink(first, settings.lineEnd);
    LineFormatter formatter(settings, zinc, sink);
    if (lexed) {
      const Text text = Decoded(bytes);
      for (const ScriptLine& line : SplitScript(text)) formatter.Add(line.text, line.brk);
    } else {
      ForEachUtf8Line(bytes, [&](TextView line, LineBreak brk) { formatter.Add(line, brk); });
    }
    formatter.End();
    if (afterFormat) afterFormat(first);
    if (settings.check) difference = FindDifference(bytes, std::string_view(first), signature);
  }
  result.change = ChangeIn(bytes, difference);
  if (result.change) result.output.clear();
  return result;
}

}  // namespace kovrel
