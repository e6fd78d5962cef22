#include "kovrel/formatter.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "block_words.h"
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

namespace {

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

// Splits valid UTF-8 into lines, decoded one at a time: at CR LF, LF and a
// lone CR. Where lexed (see NeedsLexedLines), a lone CR in a "//" comment is
// comment text, and what each line leaves open is followed.
class Utf8Lines {
 public:
  // reader: what the lines before left, where the text goes on from them.
  explicit Utf8Lines(bool lexed, const LoneCrReader& reader = {})
      : lexed_(lexed), reader_(reader) {}

  // Hands the lines of bytes to onLine(TextView line, LineBreak brk).
  template <class OnLine>
  void Split(std::string_view bytes, OnLine&& onLine) {
    size_t pos = 0;
    while (pos < bytes.size()) {
      size_t end = LineEnd(bytes, pos);
      // A line takes no more UTF-16 units than UTF-8 bytes.
      size_t units = WidenValidUtf8(bytes.substr(pos, end - pos), buffer_.Room(end - pos));
      if (lexed_) {
        if (end < bytes.size() && bytes[end] == '\r' &&
            (end + 1 == bytes.size() || bytes[end + 1] != '\n') &&
            reader_.CommentRunsOn(TextView(buffer_.Room(units), units))) {
          // The comment runs on to the LF (or CR LF) that ends it.
          const size_t lf = bytes.find('\n', end);
          const size_t stop =
              lf == std::string_view::npos ? bytes.size() : (bytes[lf - 1] == '\r' ? lf - 1 : lf);
          char16_t* room = buffer_.Room(units + stop - end, units);
          units += WidenValidUtf8(bytes.substr(end, stop - end), room + units);
          end = stop;
        }
        reader_.Passed(TextView(buffer_.Room(units), units));
      }
      const TextView line(buffer_.Room(units), units);
      start_ = pos;
      if (end == bytes.size()) {
        onLine(line, LineBreak::Usual);
        break;
      }
      const bool crLf = bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
      onLine(line, crLf ? LineBreak::CrLf : (bytes[end] == '\n' ? LineBreak::Lf : LineBreak::Cr));
      pos = end + (crLf ? 2 : 1);
    }
  }
  // What the lines so far leave open (followed where lexed only).
  const LoneCrReader& reader() const { return reader_; }
  // Where the line last handed on begins.
  size_t start() const { return start_; }

 private:
  bool lexed_;
  LoneCrReader reader_;
  size_t start_ = 0;
  UnitBuffer<char16_t> buffer_;
};

// Where the lines that read "//! zinc" (with ends, "//! endzinc" too)
// begin, in order, each with whether it is an end.
std::vector<std::pair<size_t, bool>> ZincMarkers(std::string_view utf8, bool ends) {
  std::vector<std::pair<size_t, bool>> found;
  if (utf8.find(ends ? "//! " : "//! zinc") == std::string_view::npos) return found;
  auto look = [&](TextView line, size_t begin) {
    if (IsZincMarker(line)) found.emplace_back(begin, false);
    if (ends && IsEndZincMarker(line)) found.emplace_back(begin, true);
  };
  if (NeedsLexedLines(utf8)) {
    Utf8Lines lines(true);
    lines.Split(utf8, [&](TextView line, LineBreak) { look(line, lines.start()); });
    return found;
  }
  // The marker lines are ASCII, and so is everything a trim removes: only
  // the lines that hold the marker text need a look.
  auto lookFor = [&](std::string_view marker) {
    for (size_t at = utf8.find(marker); at != std::string_view::npos;
         at = utf8.find(marker, at + 1)) {
      const size_t begin = utf8.find_last_of("\r\n", at) + 1;  // npos + 1 is 0
      look(Decoded(utf8.substr(begin, LineEnd(utf8, at) - begin)), begin);
    }
  };
  lookFor("//! zinc");
  if (ends) lookFor("//! endzinc");
  std::sort(found.begin(), found.end());
  return found;
}

// Whether a line of the text reads "//! zinc".
bool HoldsZinc(std::string_view utf8) { return !ZincMarkers(utf8, false).empty(); }

}  // namespace

Style ClassicStyle() { return Style{}; }

Style KovrelStyle() {
  Style style;
  style.unaryMinus = true;
  style.tidySpacing = true;
  style.maxBlankLines = 2;
  style.trimLineEnds = true;
  style.commentIndent = true;
  style.alignment = Style::Alignment::Keep;
  style.braces = Style::Braces::Attach;
  style.continuationIndent = true;
  return style;
}

size_t UsableCores() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<size_t>(CPU_COUNT(&set));
#endif
  return std::max(1U, std::thread::hardware_concurrency());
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
    const std::string& end = brk == LineBreak::Usual ? usual_ : kept_[static_cast<size_t>(brk)];
    // Three bytes a unit at most.
    const size_t most = 3 * line.size() + end.size();
    if (staged_ + most > kStage) {
      Done();
      if (most > kStage) {
        AppendUtf8(line, out_);
        out_ += end;
        return;
      }
    }
    staged_ += EncodeUtf8(line, stage_.get() + staged_);
    std::copy(end.begin(), end.end(), stage_.get() + staged_);
    staged_ += end.size();
  }
  void Done() override {
    out_.append(stage_.get(), staged_);
    staged_ = 0;
  }

 private:
  // Lines are gathered here and written to the output a block at a time:
  // a string grown line by line fills each line's room with zeros first.
  static constexpr size_t kStage = 64 << 10;
  std::unique_ptr<char[]> stage_ = std::make_unique_for_overwrite<char[]>(kStage);
  size_t staged_ = 0;
  std::string& out_;
  std::string usual_;
  std::string kept_[5];
};

template <class View>
std::optional<CodeChange> ChangeIn(View before, const std::optional<Difference>& difference) {
  if (!difference) return std::nullopt;
  return CodeChange{difference->kind, LineOf(before, difference->at)};
}

Signature SignatureOf(TextView apostrophe, LineBreak lineEnd, const Style& style) {
  return Signature(SignatureLine(apostrophe), DownloadLine(), lineEnd, style.commentIndent);
}

}  // namespace

TextResult FormatText(TextView input, const RunSettings& settings) {
  input = input.substr(0, input.find(u'\0'));
  const std::vector<ScriptLine> lines = SplitScript(input);
  TextResult result;
  TextSink sink(result.output, settings.lineEnd);
  LineFormatter formatter(settings, settings.language == Language::Zinc, sink);
  for (const ScriptLine& line : lines) formatter.Add(line.text, line.brk);
  formatter.End();
  if (settings.check) {
    const Signature signature = SignatureOf(settings.apostrophe, settings.lineEnd, settings.style);
    result.change = ChangeIn(input, FindDifference(input, TextView(result.output), signature));
    if (result.change) result.output.clear();
  }
  return result;
}

void FormatterState::Indent(TextView input, const FormatOptions& options, TextView apostrophe,
                               ProgressSink* progress) {
  const TextView kept = input.substr(0, input.find(u'\0'));
  // A window's first run writes every buffer into fresh memory: the large
  // ones go onto huge pages, a fault for 2 MiB instead of one for 4 KiB.
  if (kept.size() > input_.capacity()) {
    Text().swap(input_);
    input_.reserve(kept.size());
    AdviseHugePages(input_.data(), input_.capacity() * sizeof(char16_t));
  }
  input_.assign(kept);
  apostrophe_.assign(apostrophe);
  const std::vector<ScriptLine> lines = SplitScript(input_);
  Lines.Clear();
  InputLines.Clear();
  // The output: the input and its indentation.
  Lines.Reserve(OutputRoom(input_.size()), lines.size() + 64);
  InputLines.Reserve(input_.size(), lines.size());
  ListSink sink(Lines);
  RunSettings settings;
  settings.options = options;
  settings.apostrophe.assign(apostrophe);
  // The window tells Zinc by its marker lines.
  LineFormatter formatter(settings, false, sink);
  formatter.AddAll(lines, progress, &InputLines);
  formatter.End();
}

TextResult FormatterState::Finish() const {
  TextResult result{Lines.JoinLines(), std::nullopt};
  if (afterFormat) afterFormat(result.output);
  const Signature signature = SignatureOf(apostrophe_, LineBreak::CrLf, ClassicStyle());
  result.change = ChangeIn(TextView(input_), FindDifference(input_, result.output, signature));
  if (result.change) result.output.clear();
  return result;
}

TextResult FormatterState::Run(TextView input, const FormatOptions& options, TextView apostrophe,
                               ProgressSink* progress) {
  Indent(input, options, apostrophe, progress);
  return Finish();
}

namespace {

// One part of a script cut at PartStarts, formatted on a thread of its own
// into a buffer of its own (the first part straight into the output).
struct Part {
  std::string_view input;
  std::string* output;
  std::string ownOutput;
  std::optional<Utf8Sink> sink;
  std::optional<LineFormatter> formatter;
  LineCarry carry;
  LoneCrReader split;  // what the split of its lines left
  PartComparison check{std::nullopt, true};
  bool same = false;  // its output is its input, not compared yet
};

// What a part that is not the first assumes the lines before it left:
// nothing open, text before it.
constexpr LineCarry kPartStart{.started = true};

// Parts smaller than this are not worth a thread.
constexpr size_t kLeastPart = 512 << 10;

std::string Joined(const std::vector<std::string>& pieces) {
  std::string joined;
  for (const std::string& piece : pieces) joined += piece;
  return joined;
}

// Runs job(k) for every k below count on up to threads threads. A job that
// fails (out of memory, say) stops the others from taking more; the first
// failure is raised again on the caller's thread.
template <class Job>
void OnThreads(size_t count, size_t threads, Job&& job) {
  std::atomic<size_t> next = 0;
  std::mutex failing;
  std::exception_ptr failure;
  auto work = [&] {
    try {
      for (size_t k = next++; k < count; k = next++) job(k);
    } catch (...) {
      next = count;
      const std::lock_guard lock(failing);
      if (!failure) failure = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> started;
    for (size_t t = 1; t < std::min(threads, count); ++t) started.emplace_back(work);
    work();
  }
  if (failure) std::rethrow_exception(failure);
}

// The findings of formatters that followed a script one after another,
// each from where the one before it stopped.
std::vector<Finding> FindingsOf(const std::vector<const LineFormatter*>& formatters) {
  std::vector<BlockTracker::Part> parts;
  size_t offset = 0;
  for (const LineFormatter* formatter : formatters) {
    parts.push_back({&formatter->Blocks(), offset});
    offset += formatter->LinesSeen();
  }
  std::vector<Finding> findings = BlockTracker::Findings(parts);
  if (std::optional<Finding> open = formatters.back()->OpenAtEnd()) {
    open->line += offset - formatters.back()->LinesSeen();
    const auto at =
        std::upper_bound(findings.begin(), findings.end(), open->line,
                         [](size_t line, const Finding& finding) { return line < finding.line; });
    findings.insert(at, std::move(*open));
  }
  return findings;
}

// A large script on several threads; false when it is not cut. zincFile:
// the whole text is Zinc; zinc: it holds Zinc.
bool FormatInParts(std::string_view text, bool zincFile, bool zinc, bool lexed,
                   const RunSettings& settings, const Signature& signature,
                   const std::function<void(std::string&)>& afterFormat,
                   std::vector<std::string>& pieces, std::optional<Difference>& difference,
                   std::vector<Finding>& findings) {
  // Two parts a core: a core that is slower for a while (a shared machine)
  // then does fewer of them.
  const size_t cores = UsableCores();
  // One core gains nothing from parts.
  const size_t most = settings.parts > 0 ? settings.parts : (cores > 1 ? 2 * cores : 1);
  // Some lines only: a part could not tell its lines' numbers. Columns: a
  // run of lines lined up could reach over a cut.
  if (!settings.lines.empty() || settings.style.alignment == Style::Alignment::Columns)
    return false;
  const size_t count = std::min(most, text.size() / kLeastPart);
  if (count < 2) return false;
  std::vector<size_t> near;
  for (size_t k = 1; k < count; ++k) near.push_back(k * text.size() / count);
  // Where lines are lexed, a part begins after an LF, which ends a line
  // whatever the lexer thought of the lines before it.
  std::vector<size_t> cuts = PartStarts(text, zinc, lexed, near);
  if (cuts.empty()) return false;

  cuts.insert(cuts.begin(), 0);
  cuts.push_back(text.size());
  std::vector<Part> parts(cuts.size() - 1);
  // A part that begins between "//! zinc" and "//! endzinc" begins in Zinc.
  std::vector<LineCarry> assumed(parts.size(), kPartStart);
  if (zinc && !zincFile) {
    const std::vector<std::pair<size_t, bool>> markers = ZincMarkers(text, true);
    bool inZinc = false;
    size_t next = 0;
    for (size_t k = 1; k < parts.size(); ++k) {
      for (; next < markers.size() && markers[next].first < cuts[k]; ++next) {
        // An end marker ends a section, a start marker inside one does nothing.
        inZinc = markers[next].second ? false : true;
      }
      assumed[k].zincSection = inZinc;
    }
  }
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
  OnThreads(parts.size(), cores, [&](size_t k) {
    Part& part = parts[k];
    part.sink.emplace(*part.output, settings.lineEnd);
    if (k == 0) {
      part.formatter.emplace(settings, zincFile, *part.sink);
    } else {
      part.formatter.emplace(settings, zincFile, *part.sink, assumed[k]);
    }
    part.formatter->Reserve(part.input.size());
    Utf8Lines lines(lexed);
    lines.Split(part.input, [&](TextView line, LineBreak brk) { part.formatter->Add(line, brk); });
    part.split = lines.reader();
    const bool last = k + 1 == parts.size();
    if (last) {
      part.formatter->End();
    } else {
      part.formatter->Flush();
      part.carry = part.formatter->Carry();
    }
    if (afterFormat) afterFormat(*part.output);
    if (settings.check) {
      // Where every part comes back as it was, nothing needs comparing.
      part.same = std::string_view(*part.output) == part.input;
      if (!part.same) part.check = ComparePart(part.input, *part.output, last, signature);
    }
  });

  // Where a part began otherwise than it assumed (a block left open, say),
  // the part before it formats the rest, and the check looks at the whole
  // output.
  size_t used = parts.size();
  for (size_t k = 1; k < parts.size(); ++k) {
    if (parts[k - 1].carry == assumed[k]) continue;
    Part& before = parts[k - 1];
    Utf8Lines(lexed, before.split).Split(text.substr(cuts[k]), [&](TextView line, LineBreak brk) {
      before.formatter->Add(line, brk);
    });
    before.formatter->End();
    used = k;
    break;
  }
  for (size_t k = 1; k < used; ++k) pieces.push_back(std::move(parts[k].ownOutput));
  std::vector<const LineFormatter*> formatters;
  for (size_t k = 0; k < used; ++k) formatters.push_back(&*parts[k].formatter);
  findings = FindingsOf(formatters);
  if (!settings.check) return true;
  bool whole = used < parts.size();
  if (!whole) {
    const auto same = [](const Part& part) { return part.same; };
    if (std::all_of(parts.begin(), parts.end(), same)) return true;
    // The others decide: a part that came back as it was is compared now,
    // for what it leaves open. (Most often none did: no thread is started.)
    if (std::any_of(parts.begin(), parts.end(), same)) {
      OnThreads(used, cores, [&](size_t k) {
        if (parts[k].same)
          parts[k].check = ComparePart(parts[k].input, pieces[k], k + 1 == parts.size(), signature);
      });
    }
  }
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

std::vector<size_t> LineStarts(std::string_view bytes) {
  std::vector<size_t> starts;
  Utf8Lines lines(NeedsLexedLines(bytes));
  lines.Split(bytes, [&](TextView, LineBreak) { starts.push_back(lines.start()); });
  return starts;
}

std::optional<CodeChange> FindCodeChange(std::string_view before, std::string_view after,
                                         const RunSettings& settings) {
  const Signature signature = SignatureOf(settings.apostrophe, settings.lineEnd, settings.style);
  return ChangeIn(before, FindDifference(before, after, signature));
}

Utf8Result FormatUtf8(std::string_view bytes, const RunSettings& settings) {
  return FormatUtf8(bytes, settings, {});
}

Utf8Result FormatUtf8(std::string_view bytes, const RunSettings& settings,
                      const std::function<void(std::string&)>& afterFormat) {
  Utf8Result result;
  const Signature signature = SignatureOf(settings.apostrophe, settings.lineEnd, settings.style);
  std::string& first = result.output.emplace_back();
  ReserveOutput(first, bytes.size());
  std::optional<Difference> difference;
  const bool lexed = NeedsLexedLines(bytes);
  const bool zincFile = settings.language == Language::Zinc;
  if (!FormatInParts(bytes, zincFile, zincFile || HoldsZinc(bytes), lexed, settings, signature,
                     afterFormat, result.output, difference, result.findings)) {
    Utf8Sink sink(first, settings.lineEnd);
    LineFormatter formatter(settings, zincFile, sink);
    formatter.Reserve(bytes.size());
    Utf8Lines(lexed).Split(bytes, [&](TextView line, LineBreak brk) { formatter.Add(line, brk); });
    formatter.End();
    result.findings = FindingsOf({&formatter});
    if (afterFormat) afterFormat(first);
    if (settings.check) difference = FindDifference(bytes, std::string_view(first), signature);
  }
  result.change = ChangeIn(bytes, difference);
  if (result.change) result.output.clear();
  return result;
}

}  // namespace kovrel
