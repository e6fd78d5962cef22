#include "kovrel/formatter.h"

#include <algorithm>

#include "passes.h"
#include "unit_ranges.h"

#ifndef KOVREL_SITE_ADDRESS
#define KOVREL_SITE_ADDRESS "https://kovrel.example"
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

FormatterState::FormatterState()
    : IndentUnit(u"    "), LiteralMarker(u"SDEW\u00A7NJ08DFHUIEIRHD65765FGUISEHFUIO") {}

void FormatterState::FillTables() {
  FillOperatorTables(*this);
  FillKeywordTables(*this);
}

void FormatterState::Indent(TextView input, const FormatOptions& options, ProgressSink* progress) {
  Options = options;
  Progress = progress;
  Lines.SplitLines(input);
  // Lines hold no line breaks, so the copy equals splitting the joined lines.
  InputLines = Lines;
  IndentLevel = 0;
  CurrentLine = 0;
  Einrücken(*this);
  Progress = nullptr;
}

void FormatterState::Finish(TextView apostrophe) {
  std::vector<Text> finished;
  finished.reserve(Lines.Items().size() + 4);
  Finisher finisher(apostrophe);
  auto keep = [&](TextView line) { finished.emplace_back(line); };
  for (Text& line : Lines.Items()) {
    finisher.Process(line, keep);
    Text().swap(line);
  }
  finisher.End(keep);
  Lines.Items().swap(finished);
}

Finisher::Finisher(TextView apostrophe)
    : signature_(SignatureLine(apostrophe)), download_(DownloadLine()) {
  for (const auto& [text, upper] :
       {std::pair{&signature_, &upperSignature_}, std::pair{&download_, &upperDownload_}}) {
    upper->resize(text->size());
    std::transform(text->begin(), text->end(), upper->begin(), UpperUnit);
  }
}

// Every occurrence, ignoring case, first of the signature line and then of
// the download line. No occurrence can span a line break, so removing them
// line by line equals removing them from the joined text.
TextView Finisher::WithoutSignatures(TextView line) {
  // Both lines begin with "//": most lines hold none and are passed at once.
  constexpr UnitRange kSlash[] = {{u'/', u'/'}};
  size_t slash = FindInRanges(line, 0, line.size(), kSlash);
  while (slash + 1 < line.size() && line[slash + 1] != u'/')
    slash = FindInRanges(line, slash + 1, line.size(), kSlash);
  if (slash + 1 >= line.size()) return line;
  const bool signature = FindIgnoreCase(line, upperSignature_) != TextView::npos;
  const bool download = FindIgnoreCase(line, upperDownload_) != TextView::npos;
  if (!signature && !download) return line;
  scratch_ = ReplaceText(line, signature_, u"", true, true);
  scratch_ = ReplaceText(scratch_, download_, u"", true, true);
  return scratch_;
}

Text FormatterState::Run(TextView input, const FormatOptions& options, TextView apostrophe,
                         ProgressSink* progress) {
  Indent(input, options, progress);
  Finish(apostrophe);
  return Lines.JoinLines();
}

bool IsZincMarker(TextView line) { return TrimView(line) == u"//! zinc"; }

struct LineFormatter::Passes {
  Passes(FormatterState& state, bool zinc, TextView apostrophe, LineSink& sink)
      : state(state),
        zinc(zinc),
        keywords(state),
        splitter(),
        braces(state),
        finisher(apostrophe),
        sink(sink) {}

  template <class Indenter, class Out>
  void Indent(Indenter& indenter, TextView line, Out&& out) {
    finisher.Process(indenter.Process(line), out);
    ++state.CurrentLine;
  }

  // The blank lines the Zinc splitter holds back.
  template <class Out>
  void ReleaseSplitLines(Out&& out) {
    if (zinc) splitter.Flush([&](TextView piece) { Indent(braces, piece, out); });
  }

  FormatterState& state;
  bool zinc;
  KeywordIndenter keywords;
  BraceSplitter splitter;
  BraceIndenter braces;
  Finisher finisher;
  LineSink& sink;
};

LineFormatter::LineFormatter(FormatterState& state, const FormatOptions& options, bool zinc,
                             TextView apostrophe, LineSink& sink)
    : passes_(std::make_unique<Passes>(state, zinc, apostrophe, sink)) {
  state.Options = options;
  state.Progress = nullptr;
  state.Lines.Clear();
  state.InputLines.Clear();
  state.IndentLevel = 0;
  state.CurrentLine = 0;
  state.InInterface = false;
}

LineFormatter::LineFormatter(FormatterState& state, const FormatOptions& options, bool zinc,
                             TextView apostrophe, LineSink& sink, const LineCarry& from)
    : LineFormatter(state, options, zinc, apostrophe, sink) {
  Passes& p = *passes_;
  const auto open = static_cast<LexState>(from.open);
  p.keywords.set_open(open);
  p.splitter.set_open(open);
  p.braces.set_open(open);
  state.IndentLevel = from.level;
  state.InInterface = from.inInterface;
  if (from.started) p.finisher.set_started();
}

LineFormatter::~LineFormatter() = default;

void LineFormatter::Add(TextView line) {
  Passes& p = *passes_;
  auto out = [&](TextView done) { p.sink.Line(done); };
  if (p.zinc) {
    p.splitter.Process(line, [&](TextView piece) { p.Indent(p.braces, piece, out); });
  } else {
    p.Indent(p.keywords, line, out);
  }
}

void LineFormatter::End() {
  Passes& p = *passes_;
  auto out = [&](TextView done) { p.sink.Line(done); };
  p.ReleaseSplitLines(out);
  p.finisher.End(out);
}

void LineFormatter::Flush() {
  Passes& p = *passes_;
  auto out = [&](TextView done) { p.sink.Line(done); };
  p.ReleaseSplitLines(out);
  p.finisher.Flush(out);
}

LineCarry LineFormatter::Carry() const {
  const Passes& p = *passes_;
  // Zinc's two passes each track what is open; after Flush both have seen
  // every line and agree. Should they not, a string left open makes the
  // next part's assumption fail, which is the safe way.
  const LexState open =
      p.zinc ? (p.splitter.open() == p.braces.open() ? p.braces.open() : LexState::String)
             : p.keywords.open();
  return LineCarry{static_cast<std::uint8_t>(open), p.state.IndentLevel, p.state.InInterface,
                   p.finisher.started()};
}

void Einrücken(FormatterState& state) {
  state.InInterface = false;
  const auto& lines = state.Lines.Items();
  const bool zinc =
      std::any_of(lines.begin(), lines.end(), [](const Text& line) { return IsZincMarker(line); });
  if (zinc) {
    AlignZinc(state);
  } else {
    AlignJass(state);
  }
}

TextView Indented(const FormatterState& state, TextView body, TextView line, Text& out) {
  const size_t unit = state.IndentUnit.size();
  const size_t indent = unit * static_cast<size_t>(std::max(state.IndentLevel, 0));
  bool same = line.size() == indent + body.size() && line.substr(indent) == body;
  for (size_t at = 0; same && at < indent; at += unit)
    same = line.substr(at, unit) == state.IndentUnit;
  if (same) return line;
  out.resize(indent + body.size());
  for (size_t at = 0; at < indent; at += unit)
    std::copy(state.IndentUnit.begin(), state.IndentUnit.end(), out.begin() + at);
  std::copy(body.begin(), body.end(), out.begin() + indent);
  return out;
}

void LineDone(FormatterState& state) {
  ++state.CurrentLine;
  if (state.Progress == nullptr) return;
  const double share =
      static_cast<double>(state.CurrentLine) / static_cast<double>(state.Lines.Count());
  state.Progress->Report(static_cast<int>(share * 100.0));
}

}  // namespace kovrel
