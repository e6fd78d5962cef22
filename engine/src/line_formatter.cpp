#include "line_formatter.h"

#include <algorithm>

#include "brace_indenter.h"
#include "finisher.h"
#include "keyword_indenter.h"

namespace kovrel {

namespace {

enum class Marker { None, Off, On };

// "// kovrel-format off" and "// kovrel-format on", letter case and the
// blanks around the words aside.
Marker RegionMarker(TextView line) {
  // Most lines are code: the end is trimmed only for a comment line.
  TextView t = TrimLeftView(line);
  if (t.size() < 2 || t[0] != u'/' || t[1] != u'/') return Marker::None;
  t = TrimView(t.substr(2));
  constexpr TextView kWord = u"kovrel-format";
  if (t.size() <= kWord.size() || !EqualsIgnoreCase(t.substr(0, kWord.size()), kWord) ||
      !IsBlankUnit(t[kWord.size()]))
    return Marker::None;
  t = TrimLeftView(t.substr(kWord.size()));
  if (EqualsIgnoreCase(t, u"off")) return Marker::Off;
  if (EqualsIgnoreCase(t, u"on")) return Marker::On;
  return Marker::None;
}

}  // namespace

struct LineFormatter::Passes {
  Passes(const RunSettings& settings, bool zinc, LineSink& sink)
      : zinc(zinc),
        selective(!settings.lines.empty()),
        ranges(settings.lines),
        keywords(settings.options, settings.indentUnit, blocks),
        braces(settings.options, settings.indentUnit, blocks),
        finisher(settings.apostrophe, settings.signature, selective),
        sink(sink) {
    std::sort(ranges.begin(), ranges.end(),
              [](const LineRange& a, const LineRange& b) { return a.first < b.first; });
  }

  void Out(TextView line, LineBreak brk, std::int32_t level) {
    if (level == kUnleveled) {
      sink.Line(line, brk);
    } else {
      sink.LeveledLine(line, brk, level);
    }
  }

  // Whether the next input line comes out as it is: inside a region the
  // writer protects, or outside the lines asked for. Moves past the line.
  bool Kept(TextView line) {
    ++number;
    blocks.SetLine(number);
    bool kept = region;
    const LexState start = zinc ? splitter.open() : keywords.open();
    if (start == LexState::Code) {
      const Marker marker = RegionMarker(line);
      if (marker == Marker::Off) region = true;
      if (marker == Marker::On) region = false;
    }
    if (selective) {
      while (range < ranges.size() && ranges[range].last < number) ++range;
      kept = kept || range == ranges.size() || number < ranges[range].first;
    }
    return kept;
  }

  // A line through the indenter and the finisher. Its break is kept only
  // where it stands inside a string.
  template <class Indenter>
  void Indent(Indenter& indenter, TextView line, LineBreak brk) {
    const bool inCode = indenter.open() == LexState::Code;
    const TextView done = indenter.Process(line);
    if (indenter.open() != LexState::String) brk = LineBreak::Usual;
    finisher.Process(done, brk, inCode, indenter.lineLevel(),
                     [this](TextView out, LineBreak b, std::int32_t level) { Out(out, b, level); });
  }
  // A kept line: its levels followed, its text as it came. Outside the
  // lines asked for, its break comes as it came too (none after a last line
  // that had none); in a region the line ends follow the run's, as their
  // content is what the writer protects.
  template <class Indenter>
  void Keep(Indenter& indenter, TextView line, LineBreak brk) {
    indenter.Follow(line);
    if (selective) {
      if (brk == LineBreak::Usual) brk = LineBreak::None;
    } else {
      if (indenter.open() != LexState::String) brk = LineBreak::Usual;
      // A CR at the end (comment text) would join the LF after it.
      while (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    }
    finisher.Keep(line, brk,
                  [this](TextView out, LineBreak b, std::int32_t level) { Out(out, b, level); });
  }
  void IndentPiece(TextView piece, LineBreak brk, bool kept) {
    if ((zinc ? braces.open() : keywords.open()) == LexState::Code) blocks.Directive(piece);
    if (zinc) {
      kept ? Keep(braces, piece, brk) : Indent(braces, piece, brk);
    } else {
      kept ? Keep(keywords, piece, brk) : Indent(keywords, piece, brk);
    }
  }
  // Zinc's first pass over one input line: its pieces, or the whole line
  // when it is kept, go to piece(TextView, LineBreak, bool kept).
  template <class Piece>
  void Split(TextView line, LineBreak brk, Piece&& piece) {
    auto cut = [&](TextView p, LineBreak b) { piece(p, b, false); };
    if (Kept(line)) {
      splitter.Follow(line, cut);
      piece(line, brk, true);
    } else {
      splitter.Process(line, brk, cut);
    }
  }
  // Whether a string, a block comment or a protected region runs on to
  // the end of the text: the signature block would become part of it.
  bool Open() const { return region || (zinc ? braces.open() : keywords.open()) != LexState::Code; }
  // What the lines so far leave open, as the first pass sees it.
  LexState LexOpen() const { return zinc ? splitter.open() : keywords.open(); }
  // After an input line: where a string or block comment left open began.
  void Opened(LexState before) {
    if (before == LexState::Code && LexOpen() != LexState::Code) openedAt = number;
  }
  // The blank lines the Zinc splitter holds back.
  void ReleaseSplitLines() {
    if (zinc) splitter.Flush([this](TextView piece, LineBreak brk) { Indent(braces, piece, brk); });
  }

  bool zinc;
  bool selective;
  std::vector<LineRange> ranges;
  size_t range = 0;   // the first range that may still hold a line to come
  size_t number = 0;  // of the last input line
  bool region = false;
  size_t openedAt = 0;  // the line where the string or comment open now began
  BlockTracker blocks;
  BraceSplitter splitter;
  KeywordIndenter keywords;
  BraceIndenter braces;
  Finisher finisher;
  LineSink& sink;
};

LineFormatter::LineFormatter(const RunSettings& settings, bool zinc, LineSink& sink)
    : passes_(std::make_unique<Passes>(settings, zinc, sink)) {}

LineFormatter::LineFormatter(const RunSettings& settings, bool zinc, LineSink& sink,
                             const LineCarry& from)
    : LineFormatter(settings, zinc, sink) {
  Passes& p = *passes_;
  p.splitter.Continue(from.open);
  p.keywords.Continue(from.open, from.level, from.inInterface);
  p.braces.Continue(from.open, from.level);
  p.finisher.Continue(from.started);
  p.region = from.region;
}

LineFormatter::~LineFormatter() = default;

void LineFormatter::Add(TextView line, LineBreak brk) {
  Passes& p = *passes_;
  const LexState before = p.LexOpen();
  if (p.zinc) {
    p.Split(line, brk,
            [&](TextView piece, LineBreak b, bool kept) { p.IndentPiece(piece, b, kept); });
  } else {
    p.IndentPiece(line, brk, p.Kept(line));
  }
  p.Opened(before);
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
    inputLines->Add(line.text, open == LexState::String ? line.brk : LineBreak::Usual);
  };
  if (!p.zinc) {
    for (size_t i = 0; i < lines.size(); ++i) {
      const LexState before = p.LexOpen();
      p.IndentPiece(lines[i].text, lines[i].brk, p.Kept(lines[i].text));
      p.Opened(before);
      keep(lines[i], p.keywords.open());
      Report(progress, i + 1, lines.size());
    }
    return;
  }
  struct Piece {
    Text text;
    LineBreak brk;
    bool kept;
    size_t line;  // the input line it comes from
  };
  std::vector<Piece> pieces;
  pieces.reserve(lines.size());
  for (const ScriptLine& line : lines) {
    const LexState before = p.LexOpen();
    p.Split(line.text, line.brk, [&](TextView piece, LineBreak brk, bool kept) {
      pieces.push_back({Text(piece), brk, kept, p.number});
    });
    p.Opened(before);
    keep(line, p.splitter.open());
  }
  p.splitter.Flush([&](TextView piece, LineBreak brk) {
    pieces.push_back({Text(piece), brk, false, p.number});
  });
  for (size_t i = 0; i < pieces.size(); ++i) {
    p.blocks.SetLine(pieces[i].line);
    p.IndentPiece(pieces[i].text, pieces[i].brk, pieces[i].kept);
    Text().swap(pieces[i].text);
    Report(progress, i + 1, pieces.size());
  }
}

void LineFormatter::End() {
  Passes& p = *passes_;
  p.ReleaseSplitLines();
  p.finisher.End(p.Open(),
                 [&](TextView out, LineBreak b, std::int32_t level) { p.Out(out, b, level); });
  p.sink.Done();
}

void LineFormatter::Flush() {
  Passes& p = *passes_;
  p.ReleaseSplitLines();
  p.finisher.Flush([&](TextView out, LineBreak b, std::int32_t level) { p.Out(out, b, level); });
  p.sink.Done();
}

void LineFormatter::Reserve(size_t bytes) { passes_->blocks.Reserve(bytes); }

size_t LineFormatter::LinesSeen() const { return passes_->number; }

const BlockTracker& LineFormatter::Blocks() const { return passes_->blocks; }

std::optional<Finding> LineFormatter::OpenAtEnd() const {
  const Passes& p = *passes_;
  switch (p.LexOpen()) {
    case LexState::String:
      return Finding{p.openedAt, "string without closing quote"};
    case LexState::BlockComment:
      return Finding{p.openedAt, "block comment without */"};
    default:
      return std::nullopt;
  }
}

LineCarry LineFormatter::Carry() const {
  const Passes& p = *passes_;
  if (!p.zinc) {
    return LineCarry{p.keywords.open(), p.keywords.level(), p.keywords.inInterface(),
                     p.finisher.started(), p.region};
  }
  // Zinc's two passes each track what is open; after Flush both have seen
  // every line and agree. Should they not, a string left open makes the
  // next part's assumption fail, which is the safe way.
  const LexState open = p.splitter.open() == p.braces.open() ? p.braces.open() : LexState::String;
  return LineCarry{open, p.braces.level(), false, p.finisher.started(), p.region};
}

}  // namespace kovrel
