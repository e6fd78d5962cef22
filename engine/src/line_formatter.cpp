#include "line_formatter.h"

#include "brace_indenter.h"
#include "finisher.h"
#include "keyword_indenter.h"

namespace kovrel {

struct LineFormatter::Passes {
  Passes(const FormatOptions& options, bool zinc, TextView apostrophe, LineSink& sink)
      : zinc(zinc), keywords(options), braces(options), finisher(apostrophe), sink(sink) {}

  // A line through the indenter and the finisher. Its break is kept only
  // where it stands inside a string.
  template <class Indenter>
  void Indent(Indenter& indenter, TextView line, LineBreak brk) {
    const bool inCode = indenter.open() == LexState::Code;
    const TextView done = indenter.Process(line);
    if (indenter.open() != LexState::String) brk = LineBreak::Usual;
    finisher.Process(done, brk, inCode, [this](TextView out, LineBreak b) { sink.Line(out, b); });
  }
  // Whether a string or block comment runs on to the end of the text.
  bool Open() const { return (zinc ? braces.open() : keywords.open()) != LexState::Code; }
  void IndentPiece(TextView piece, LineBreak brk) {
    if (zinc) {
      Indent(braces, piece, brk);
    } else {
      Indent(keywords, piece, brk);
    }
  }
  // The blank lines the Zinc splitter holds back.
  void ReleaseSplitLines() {
    if (zinc) splitter.Flush([this](TextView piece, LineBreak brk) { Indent(braces, piece, brk); });
  }

  bool zinc;
  BraceSplitter splitter;
  KeywordIndenter keywords;
  BraceIndenter braces;
  Finisher finisher;
  LineSink& sink;
};

LineFormatter::LineFormatter(const FormatOptions& options, bool zinc, TextView apostrophe,
                             LineSink& sink)
    : passes_(std::make_unique<Passes>(options, zinc, apostrophe, sink)) {}

LineFormatter::LineFormatter(const FormatOptions& options, bool zinc, TextView apostrophe,
                             LineSink& sink, const LineCarry& from)
    : LineFormatter(options, zinc, apostrophe, sink) {
  Passes& p = *passes_;
  p.splitter.Continue(from.open);
  p.keywords.Continue(from.open, from.level, from.inInterface);
  p.braces.Continue(from.open, from.level);
  p.finisher.Continue(from.started);
}

LineFormatter::~LineFormatter() = default;

void LineFormatter::Add(TextView line, LineBreak brk) {
  Passes& p = *passes_;
  if (p.zinc) {
    p.splitter.Process(line, brk,
                       [&](TextView piece, LineBreak b) { p.Indent(p.braces, piece, b); });
  } else {
    p.Indent(p.keywords, line, brk);
  }
}

namespace {

// Progress: the whole-number part of the share of lines done.
void Report(ProgressSink* progress, size_t done, size_t count) {
  if (progress == nullptr) return;
  progress->Report(
      static_cast<int>(static_cast<double>(done) / static_cast<double>(count) * 100.0));
}

}  // namespace

void LineFormatter::AddAll(const std::vector<ScriptLine>& lines, ProgressSink* progress,
                           LineList* inputLines) {
  Passes& p = *passes_;
  auto keep = [&](const ScriptLine& line, LexState open) {
    if (inputLines == nullptr) return;
    inputLines->Add(Text(line.text), open == LexState::String ? line.brk : LineBreak::Usual);
  };
  if (!p.zinc) {
    for (size_t i = 0; i < lines.size(); ++i) {
      p.Indent(p.keywords, lines[i].text, lines[i].brk);
      keep(lines[i], p.keywords.open());
      Report(progress, i + 1, lines.size());
    }
    return;
  }
  struct Piece {
    Text text;
    LineBreak brk;
  };
  std::vector<Piece> pieces;
  pieces.reserve(lines.size());
  auto collect = [&](TextView piece, LineBreak brk) { pieces.push_back({Text(piece), brk}); };
  for (const ScriptLine& line : lines) {
    p.splitter.Process(line.text, line.brk, collect);
    keep(line, p.splitter.open());
  }
  p.splitter.Flush(collect);
  for (size_t i = 0; i < pieces.size(); ++i) {
    p.Indent(p.braces, pieces[i].text, pieces[i].brk);
    Text().swap(pieces[i].text);
    Report(progress, i + 1, pieces.size());
  }
}

void LineFormatter::End() {
  Passes& p = *passes_;
  p.ReleaseSplitLines();
  p.finisher.End(p.Open(), [&](TextView out, LineBreak b) { p.sink.Line(out, b); });
}

void LineFormatter::Flush() {
  Passes& p = *passes_;
  p.ReleaseSplitLines();
  p.finisher.Flush([&](TextView out, LineBreak b) { p.sink.Line(out, b); });
}

LineCarry LineFormatter::Carry() const {
  const Passes& p = *passes_;
  if (!p.zinc) {
    return LineCarry{p.keywords.open(), p.keywords.level(), p.keywords.inInterface(),
                     p.finisher.started()};
  }
  // Zinc's two passes each track what is open; after Flush both have seen
  // every line and agree. Should they not, a string left open makes the
  // next part's assumption fail, which is the safe way.
  const LexState open = p.splitter.open() == p.braces.open() ? p.braces.open() : LexState::String;
  return LineCarry{open, p.braces.level(), false, p.finisher.started()};
}

}  // namespace kovrel
