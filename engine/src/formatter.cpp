#include "kovrel/formatter.h"

#include <algorithm>

#include "passes.h"

#ifndef KOVREL_SITE_ADDRESS
#define KOVREL_SITE_ADDRESS "https://kovrel.example"
#endif

namespace kovrel {

const char16_t* const SiteAddress = u"" KOVREL_SITE_ADDRESS;

namespace {

// The run driver's trim: drops blank lines at both ends of Lines and the
// blanks before the first and after the last character that is left, as
// trimming the joined text and splitting it again would.
void TrimLines(std::vector<Text>& lines) {
  auto first = std::find_if_not(lines.begin(), lines.end(), [](const Text& l) { return IsBlank(l); });
  if (first == lines.end()) {
    lines.clear();
    return;
  }
  auto last = std::find_if_not(lines.rbegin(), lines.rend(), [](const Text& l) { return IsBlank(l); });
  lines.erase(last.base(), lines.end());
  lines.erase(lines.begin(), first);
  lines.back() = Text(TrimRightView(lines.back()));
  lines.front() = Text(TrimLeftView(lines.front()));
}

// Removes every case-insensitive occurrence of sig from every line. No
// occurrence can span a line break, so this equals removing it from the
// joined text.
void RemoveSignature(std::vector<Text>& lines, TextView sig) {
  Text upper(sig);
  for (char16_t& unit : upper) unit = UpperUnit(unit);
  for (Text& line : lines) {
    if (FindIgnoreCase(line, upper) != TextView::npos) line = ReplaceText(line, sig, u"", true, true);
  }
}

}  // namespace

Text SignatureLine(TextView apostrophe) {
  Text line = u"//Code indented using Morvane";
  line.append(apostrophe);
  line.append(u"s Kovrel");
  return line;
}

Text DownloadLine() {
  return Text(u"//Download the newest version and report bugs at ") + SiteAddress;
}

FormatterState::FormatterState() : IndentUnit(u"    "), LiteralMarker(u"SDEW\u00A7NJ08DFHUIEIRHD65765FGUISEHFUIO") {}

void FormatterState::FillTables() {
  FillOperatorTables(*this);
  FillKeywordTables(*this);
}

void FormatterState::Indent(TextView input, const FormatOptions& options, ProgressSink* progress) {
  LineList split;
  split.SplitLines(input);
  IndentLines(std::move(split.Items()), options, progress);
}

void FormatterState::IndentLines(std::vector<Text> lines, const FormatOptions& options,
                                 ProgressSink* progress) {
  Options = options;
  Progress = progress;
  Lines.Items() = std::move(lines);
  InputLines.Clear();
  // Lines hold no line breaks, so the copy equals splitting the joined lines.
  if (KeepInputLines) InputLines = Lines;
  IndentLevel = 0;
  CurrentLine = 0;
  Einrücken(*this);
  Progress = nullptr;
}

void FormatterState::Finish(TextView apostrophe) {
  std::vector<Text>& lines = Lines.Items();
  RemoveSignature(lines, SignatureLine(apostrophe));
  RemoveSignature(lines, DownloadLine());
  TrimLines(lines);
  Lines.Add(Text());
  Lines.Add(Text());
  Lines.Add(SignatureLine(apostrophe));
  Lines.Add(DownloadLine());
}

Text FormatterState::Run(TextView input, const FormatOptions& options, TextView apostrophe,
                         ProgressSink* progress) {
  Indent(input, options, progress);
  Finish(apostrophe);
  return Lines.JoinLines();
}

void Einrücken(FormatterState& state) {
  state.InInterface = false;
  const auto& lines = state.Lines.Items();
  const bool zinc = std::any_of(lines.begin(), lines.end(),
                                [](const Text& line) { return TrimView(line) == u"//! zinc"; });
  if (zinc) {
    AlignZinc(state);
  } else {
    AlignJass(state);
  }
}

std::vector<LexState> LineStartStates(const std::vector<Text>& lines) {
  std::vector<LexState> starts;
  starts.reserve(lines.size() + 1);
  LexState open = LexState::Code;
  starts.push_back(open);
  for (const Text& line : lines) {
    open = ScanLine(line, open);
    starts.push_back(open);
  }
  return starts;
}

void SetIndented(const FormatterState& state, TextView body, Text& line) {
  const size_t unit = state.IndentUnit.size();
  const size_t indent = unit * static_cast<size_t>(std::max(state.IndentLevel, 0));
  // A line that is already as it should be stays: formatting a formatted
  // script copies nothing.
  bool same = line.size() == indent + body.size() && TextView(line).substr(indent) == body;
  for (size_t at = 0; same && at < indent; at += unit) same = line.compare(at, unit, state.IndentUnit) == 0;
  if (same) return;
  // body may point into line, so build aside first.
  Text indented;
  indented.reserve(indent + body.size());
  for (std::int32_t level = 0; level < state.IndentLevel; ++level) indented.append(state.IndentUnit);
  indented.append(body);
  line.swap(indented);
}

void LineDone(FormatterState& state) {
  ++state.CurrentLine;
  if (state.Progress == nullptr) return;
  const double share = static_cast<double>(state.CurrentLine) / static_cast<double>(state.Lines.Count());
  state.Progress->Report(static_cast<int>(share * 100.0));
}

}  // namespace kovrel
