#include "line_formatter.h"

#include <algorithm>
#include <utility>

#include "block_words.h"
#include "brace_indenter.h"
#include "column_sink.h"
#include "finisher.h"
#include "held_lines.h"
#include "indentation.h"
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

// Where an input line, or a piece of a Zinc line, goes.
enum class Route : std::uint8_t { Keyword, Zinc, Foreign };

}  // namespace

struct LineFormatter::Passes {
  Passes(const RunSettings& settings, bool zincFile, LineSink& sink)
      : commentIndent(settings.style.commentIndent),
        trimLineEnds(settings.style.trimLineEnds),
        lookahead(settings.style.alignment == Style::Alignment::Keep &&
                  settings.options.FormatSpaces),
        unit(settings.indentUnit),
        zincFile(zincFile),
        selective(!settings.lines.empty()),
        ranges(settings.lines),
        splitter(settings.style),
        keywords(settings.options, settings.style, settings.indentUnit, blocks),
        braces(settings.options, settings.style, settings.indentUnit, blocks),
        finisher(settings.apostrophe, settings.signature, selective, settings.style.maxBlankLines),
        sink(sink) {
    if (settings.style.alignment == Style::Alignment::Columns && settings.options.FormatSpaces)
      columns = std::make_unique<ColumnSink>(sink);
    if (!selective) splitter.BlankSignatureLines(&finisher);
    std::sort(ranges.begin(), ranges.end(),
              [](const LineRange& a, const LineRange& b) { return a.first < b.first; });
  }

  void Out(TextView line, LineBreak brk, std::int32_t level) {
    if (columns) {
      columns->Line(line, brk, level);
    } else {
      sink.Line(line, brk);
    }
  }
  // Every line so far handed on.
  void Done() { columns ? columns->Done() : sink.Done(); }

  bool InZinc() const { return zincFile || zincSection; }

  // What the lines routed so far leave open, as the first pass sees it.
  LexState LexOpen() const {
    if (InZinc()) return splitter.open();
    return keywords.open();
  }

  // Whether the next input line comes out as it is: inside a region the
  // writer protects, or outside the lines asked for.
  bool Kept(TextView line, bool inCode) {
    bool kept = region;
    if (inCode) {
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

  // The first pass over one input line: it goes on whole, or for Zinc as its
  // pieces, to piece(TextView, LineBreak, Route, bool kept).
  template <class Piece>
  void RouteLine(TextView line, LineBreak brk, Piece&& piece) {
    ++number;
    blocks.SetLine(number);
    const bool inCode = LexOpen() == LexState::Code;
    // A piece the splitter held back is its own line's, in findings.
    splitter.SetLine(number);
    auto cut = [&](TextView p, LineBreak b) {
      blocks.SetLine(splitter.PieceLine());
      piece(p, b, Route::Zinc, false);
      blocks.SetLine(number);
    };
    bool leavesZinc = false;
    // Directives and markers are comment lines: only those need a look.
    size_t first = 0;
    while (first < line.size() && IsBlankUnit(line[first])) ++first;
    const TextView start = line.substr(first);
    if (inCode && (foreign != Directive::None || (!start.empty() && start[0] == u'/'))) {
      const Directive directive = DirectiveOf(start);
      if (foreign != Directive::None || directive == Directive::NoVJass ||
          directive == Directive::ExternalBlock) {
        if (foreign == Directive::None) {
          foreign = directive;
        } else if (directive == EndOfRegion(foreign)) {
          foreign = Directive::None;
        }
        if (InZinc()) splitter.Flush(cut);
        routed = Route::Foreign;
        piece(line, brk, Route::Foreign, true);
        return;
      }
      if (!zincFile && !zincSection && IsZincMarker(start)) zincSection = true;
      leavesZinc = zincSection && IsEndZincMarker(start);
    }
    const bool kept = Kept(start, inCode);
    routed = InZinc() ? Route::Zinc : Route::Keyword;
    if (InZinc()) {
      if (kept) {
        splitter.Follow(line, cut);
        piece(line, brk, Route::Zinc, true);
      } else {
        splitter.Process(line, brk, cut);
      }
    } else {
      piece(line, brk, Route::Keyword, kept);
    }
    if (leavesZinc) zincSection = false;
  }

  // The second pass: a line or piece through the indenter and the finisher.
  // With alignment, a Zinc piece of code waits there for the next one, its
  // neighbour below, with the comment and blank pieces between them.
  void Handle(TextView piece, LineBreak brk, Route route, bool kept) {
    if (lookahead && route == Route::Zinc) {
      const RowShape shape = RowShapeOf(piece);
      if (piecesHeld > 0) {
        if (shape == RowShape::Comment || (shape == RowShape::Blank && !heldPiecesEndBlank)) {
          HoldPiece(piece, brk, kept);
          heldPiecesEndBlank = shape == RowShape::Blank;
          return;
        }
        HandleHeldPieces(shape == RowShape::Code ? piece : TextView());
      }
      if (shape == RowShape::Code) {
        HoldPiece(piece, brk, kept);
        heldPiecesEndBlank = false;
        return;
      }
      HandleNow(piece, brk, route, kept);
      abovePiece.Passed(shape);
      return;
    }
    HandleHeldPieces({});
    abovePiece.line.clear();
    HandleNow(piece, brk, route, kept);
  }
  void HoldPiece(TextView piece, LineBreak brk, bool kept) {
    if (piecesHeld == heldPieces.size()) heldPieces.emplace_back();
    HeldPiece& held = heldPieces[piecesHeld++];
    held.text.assign(piece);
    held.brk = brk;
    held.kept = kept;
    held.line = blocks.line();
  }
  void HandleHeldPieces(TextView below) {
    if (piecesHeld == 0) return;
    const size_t count = std::exchange(piecesHeld, 0);
    const size_t line = blocks.line();
    for (size_t k = 0; k < count; ++k) {
      const HeldPiece& held = heldPieces[k];
      blocks.SetLine(held.line);
      if (k > 0) {
        HandleNow(held.text, held.brk, Route::Zinc, held.kept);
        abovePiece.Passed(RowShapeOf(held.text));
        continue;
      }
      braces.SetNeighbours(abovePiece.line, below);
      HandleNow(held.text, held.brk, Route::Zinc, held.kept);
      braces.SetNeighbours({}, {});
      abovePiece.line.assign(held.text);
      abovePiece.blank = false;
    }
    blocks.SetLine(line);
  }
  void HandleNow(TextView piece, LineBreak brk, Route route, bool kept) {
    if (route == Route::Foreign) return Foreign(piece, brk);
    const bool zinc = route == Route::Zinc;
    if ((zinc ? braces.open() : keywords.open()) == LexState::Code) FollowDirective(piece, zinc);
    if (zinc) {
      kept ? Keep(braces, piece, brk) : Indent(braces, piece, brk);
    } else {
      kept ? Keep(keywords, piece, brk) : Indent(keywords, piece, brk);
    }
  }

  // Text macros: their bodies' blocks are their users'.
  void FollowDirective(TextView line, bool zinc) {
    const TextView start = TrimLeftView(line);
    if (start.empty() || start[0] != u'/') return;
    switch (DirectiveOf(start)) {
      case Directive::TextMacro:
        blocks.MacroBodyBegins();
        if (!zinc) keywords.MacroBodyBegins();
        break;
      case Directive::EndTextMacro:
        blocks.MacroBodyEnds();
        if (!zinc) keywords.MacroBodyEnds();
        break;
      case Directive::RunTextMacro:
        blocks.MacroRun();
        if (!zinc) keywords.MacroRun();
        break;
      default:
        break;
    }
  }

  // A line through the indenter and the finisher. Its break is kept only
  // where it stands inside a string.
  template <class Indenter>
  void Indent(Indenter& indenter, TextView line, LineBreak brk) {
    const bool inCode = indenter.open() == LexState::Code;
    if (commentIndent && inCode) {
      // Comment lines, and the blank lines after them, wait for the code
      // line whose indentation they take. Neither opens anything.
      const TextView t = TrimLeftView(line);
      const bool comment = t.size() >= 2 && t[0] == u'/' && t[1] == u'/';
      if (comment || (!pending.empty() && IsBlank(line))) {
        pending.Hold(line, LineBreak::Usual);
        return;
      }
    }
    const LexState start = indenter.open();
    const std::int32_t levelBefore = indenter.level();
    TextView done = indenter.Process(line);
    // A string's blanks and foreign text are what they are.
    if (trimLineEnds && (start == LexState::Code || start == LexState::BlockComment) &&
        indenter.open() != LexState::String && indenter.open() != LexState::Foreign)
      done = TrimRightView(done);
    if (!pending.empty()) {
      const std::int32_t level = indenter.lineLevel();
      if (level == kUnleveled) {
        ReleasePending(indenter.level());
      } else if (level < levelBefore) {
        // Before a closer, a comment line written deeper than the closer is
        // the body's last line; one written at the closer's depth goes with
        // the closer.
        ReleasePending(level, level + 1, LeadWidth(line));
      } else {
        ReleasePending(level);
      }
    }
    if (indenter.open() != LexState::String) brk = LineBreak::Usual;
    finisher.Process(done, brk, inCode, indenter.lineLevel(),
                     [this](TextView out, LineBreak b, std::int32_t level) { Out(out, b, level); });
  }
  // The comment lines waiting, at the given level; those written deeper
  // than width columns at the deeper level.
  void ReleasePending(std::int32_t level, std::int32_t deeper = 0,
                      std::int64_t width = INT64_MAX) {
    pending.Release([&](TextView out, LineBreak brk) {
      if (!IsBlank(out)) {
        const std::int32_t at = LeadWidth(out) > width ? deeper : level;
        // A CR at the end (comment text) would join the LF after it.
        TextView body = trimLineEnds ? TrimView(out) : TrimLeftView(out);
        while (!body.empty() && body.back() == u'\r') body.remove_suffix(1);
        out = Indented(unit, at, body, out, pendingBuffer);
      } else if (trimLineEnds) {
        out = TextView();
      }
      // (Not indented by level for the finisher: an old signature line goes.)
      finisher.Process(out, brk, true, kUnleveled,
                       [this](TextView o, LineBreak b, std::int32_t l) { Out(o, b, l); });
    });
  }
  // Before a line that is not indented, or at the end: at the level reached.
  void ReleasePending() {
    if (!pending.empty()) ReleasePending(InZinc() ? braces.level() : keywords.level());
  }
  // A line as it came. Outside the lines asked for, its break comes as it
  // came too (none after a last line that had none); elsewhere the line
  // ends follow the run's, as their content is what the writer protects.
  void Unchanged(TextView line, LineBreak brk, bool inString) {
    ReleasePending();
    if (selective) {
      if (brk == LineBreak::Usual) brk = LineBreak::None;
    } else {
      if (!inString) brk = LineBreak::Usual;
      // A CR at the end (comment text) would join the LF after it.
      while (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    }
    finisher.Keep(line, brk,
                  [this](TextView out, LineBreak b, std::int32_t level) { Out(out, b, level); });
  }
  // A kept line: its levels followed, its text as it came.
  template <class Indenter>
  void Keep(Indenter& indenter, TextView line, LineBreak brk) {
    // Comment lines waiting take the level before the kept line.
    ReleasePending();
    indenter.Follow(line);
    Unchanged(line, brk, indenter.open() == LexState::String);
  }
  // A line of text that is not JASS: neither read nor followed.
  void Foreign(TextView line, LineBreak brk) { Unchanged(line, brk, false); }

  // Whether a string, a block comment, foreign text or a protected region
  // runs on to the end of the text: the signature block would become part
  // of it.
  bool Open() const {
    return region || foreign != Directive::None ||
           (InZinc() ? braces.open() : keywords.open()) != LexState::Code;
  }
  // After an input line: where a string or block comment left open began.
  void Opened(LexState before) {
    if (before == LexState::Code && LexOpen() != LexState::Code) openedAt = number;
  }
  // The blank lines the Zinc splitter holds back, and a piece waiting.
  void ReleaseSplitLines() {
    if (InZinc()) {
      splitter.Flush([this](TextView piece, LineBreak brk) {
        blocks.SetLine(splitter.PieceLine());
        Handle(piece, brk, Route::Zinc, false);
        blocks.SetLine(number);
      });
    }
    HandleHeldPieces({});
  }

  bool commentIndent;
  bool trimLineEnds;
  // The code line held back for alignment until the next code line shows,
  // with the comment and blank lines after it; the code line above it.
  bool lookahead;
  bool holding = false;
  Text held;
  LineBreak heldBreak = LineBreak::Usual;
  HeldLines heldAfter;
  bool heldEndsBlank = false;
  RowAbove above;
  Route routed = Route::Keyword;  // where the last input line went
  // The Zinc pieces held back for alignment (a code piece, then comment and
  // blank pieces), and the code piece before them.
  struct HeldPiece {
    Text text;
    LineBreak brk = LineBreak::Usual;
    bool kept = false;
    size_t line = 0;
  };
  std::vector<HeldPiece> heldPieces;  // the first piecesHeld are held
  size_t piecesHeld = 0;
  bool heldPiecesEndBlank = false;
  RowAbove abovePiece;
  Text unit;
  HeldLines pending;  // comment lines, and blank lines after them
  UnitBuffer<char16_t> pendingBuffer;
  bool zincFile;
  bool zincSection = false;
  Directive foreign = Directive::None;  // the directive that began the region we are in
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
  std::unique_ptr<ColumnSink> columns;  // lines cells up before the sink
};

LineFormatter::LineFormatter(const RunSettings& settings, bool zincFile, LineSink& sink)
    : passes_(std::make_unique<Passes>(settings, zincFile, sink)) {}

LineFormatter::LineFormatter(const RunSettings& settings, bool zincFile, LineSink& sink,
                             const LineCarry& from)
    : LineFormatter(settings, zincFile, sink) {
  Passes& p = *passes_;
  // What is open belongs to the path the lines were taking: the other one
  // stands in code (a Zinc section begins and ends only there).
  const bool zinc = zincFile || from.zincSection;
  p.splitter.Continue(zinc ? from.open : LexState::Code);
  p.braces.Continue(zinc ? from.open : LexState::Code, from.braceLevel, from.continues);
  p.keywords.Continue(zinc ? LexState::Code : from.open, from.inInterface);
  p.finisher.Continue(from.started);
  p.region = from.region;
  p.foreign = from.foreign;
  p.zincSection = from.zincSection;
}

LineFormatter::~LineFormatter() = default;

void LineFormatter::Add(TextView line, LineBreak brk) {
  Passes& p = *passes_;
  if (!p.lookahead) return AddNow(line, brk);
  const RowShape shape = RowShapeOf(line);
  if (p.holding) {
    if (shape == RowShape::Comment || (shape == RowShape::Blank && !p.heldEndsBlank)) {
      p.heldAfter.Hold(line, brk);
      p.heldEndsBlank = shape == RowShape::Blank;
      return;
    }
    AddHeld(shape == RowShape::Code ? line : TextView());
  }
  if (shape == RowShape::Code) {
    p.held.assign(line);
    p.heldBreak = brk;
    p.holding = true;
    p.heldEndsBlank = false;
    return;
  }
  AddNow(line, brk);
  p.above.Passed(shape);
}

void LineFormatter::AddHeld(TextView below) {
  Passes& p = *passes_;
  if (!p.holding) return;
  p.holding = false;
  p.keywords.SetNeighbours(p.above.line, below);
  AddNow(p.held, p.heldBreak);
  p.keywords.SetNeighbours({}, {});
  // A line of Zinc or of text that is not JASS ends a table of keyword
  // code (Zinc lines have neighbours of their own).
  if (p.routed == Route::Keyword) {
    p.above.line.swap(p.held);
  } else {
    p.above.line.clear();
  }
  p.above.blank = false;
  p.heldAfter.Release([&](TextView line, LineBreak brk) {
    AddNow(line, brk);
    p.above.Passed(RowShapeOf(line));
  });
}

void LineFormatter::AddNow(TextView line, LineBreak brk) {
  Passes& p = *passes_;
  const LexState before = p.LexOpen();
  p.RouteLine(line, brk, [&](TextView piece, LineBreak b, Route route, bool kept) {
    p.Handle(piece, b, route, kept);
  });
  p.Opened(before);
}

void LineFormatter::End() {
  Passes& p = *passes_;
  AddHeld({});
  p.ReleaseSplitLines();
  p.ReleasePending();
  p.finisher.End(p.Open(),
                 [&](TextView out, LineBreak b, std::int32_t level) { p.Out(out, b, level); });
  p.Done();
}

void LineFormatter::Flush() {
  Passes& p = *passes_;
  AddHeld({});
  p.ReleaseSplitLines();
  p.ReleasePending();
  p.finisher.Flush([&](TextView out, LineBreak b, std::int32_t level) { p.Out(out, b, level); });
  p.Done();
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
    case LexState::Foreign:
      return Finding{p.openedAt, "<? without ?>"};
    default:
      return std::nullopt;
  }
}

LineCarry LineFormatter::Carry() const {
  const Passes& p = *passes_;
  // Zinc's two passes each track what is open; after Flush both have seen
  // every line and agree. Should they not, a string left open makes the
  // next part's assumption fail, which is the safe way.
  LexState open = p.keywords.open();
  if (p.InZinc()) open = p.splitter.open() == p.braces.open() ? p.braces.open() : LexState::String;
  return LineCarry{open,
                   p.keywords.depth(),
                   p.braces.level(),
                   p.keywords.inInterface(),
                   p.keywords.inMacroBody(),
                   p.finisher.started(),
                   p.region,
                   p.foreign,
                   p.zincSection,
                   p.braces.continues()};
}

}  // namespace kovrel
