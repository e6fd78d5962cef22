#include "line_formatter.h"

#include <algorithm>
#include <functional>
#include <type_traits>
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

namespace {

// One line on its way through the stages: an input line, or a piece of a
// Zinc line the splitter cut, and what the stages before found out about it.
struct LineRecord {
  TextView text;
  LineBreak brk = LineBreak::Usual;
  Route route = Route::Keyword;
  // It comes out as it came (a protected region, a line outside those asked
  // for); only its levels are followed.
  bool kept = false;
  size_t line = 0;  // the input line it belongs to, for findings
  // From the indentation on: whether the line begins outside every string
  // and comment, and the level it was indented at (kUnleveled for none).
  bool inCode = true;
  std::int32_t level = kUnleveled;
  // Its indentation is keyword levels' units: had the text begun inside n
  // more keyword blocks, the line would read the same behind n more units.
  bool moves = false;
};

// A stage of the pipeline: takes lines one at a time and hands them, or what
// it makes of them, to the next. What it must hold back until a later line
// shows what becomes of it, it holds itself, and hands on at Flush.
class Stage {
 public:
  virtual ~Stage() = default;
  virtual void Take(const LineRecord& record) = 0;
  // The lines so far are all there is (end: of the text; else of a part of
  // it that another part follows): what is held goes on.
  virtual void Flush(bool end) = 0;
  void SetNext(Stage* next) { next_ = next; }

 protected:
  Stage* next_ = nullptr;
};

class Router;
class Indentation;

// With alignment kept, a keyword code line waits for the next code line, its
// neighbour below, with the comment and blank lines between them; the
// indenter sees both neighbours when it comes to it.
class TableRows final : public Stage {
 public:
  TableRows(KeywordIndenter& keywords, const Router& router)
      : keywords_(keywords), router_(router) {}
  void Take(const LineRecord& record) override;
  void Flush(bool) override { Release({}); }

 private:
  void Release(TextView below);

  KeywordIndenter& keywords_;
  const Router& router_;
  bool holding_ = false;
  Text held_;
  LineBreak heldBreak_ = LineBreak::Usual;
  HeldLines heldAfter_;
  bool heldEndsBlank_ = false;
  RowAbove above_;
};

// Decides where each input line goes: to the keyword path, to the Zinc path
// (through the brace splitter, as pieces), or out as it is (text that is
// not JASS); and which lines are kept as they came.
class Router final : public Stage {
 public:
  Router(const RunSettings& settings, bool zincFile, BlockTracker& blocks,
         const KeywordIndenter& keywords)
      : splitter_(settings.style),
        zincFile_(zincFile),
        selective_(!settings.lines.empty()),
        ranges_(settings.lines),
        blocks_(blocks),
        keywords_(keywords) {
    std::sort(ranges_.begin(), ranges_.end(),
              [](const LineRange& a, const LineRange& b) { return a.first < b.first; });
  }
  void Take(const LineRecord& record) override;
  // The blank lines the Zinc splitter holds back, and a piece waiting.
  void Flush(bool) override {
    if (InZinc()) splitter_.Flush([this](TextView piece, LineBreak brk) { Cut(piece, brk); });
  }

  bool InZinc() const { return zincFile_ || zincSection_; }
  // What the lines routed so far leave open, as the first pass sees it.
  LexState LexOpen() const { return InZinc() ? splitter_.open() : keywords_.open(); }
  kovrel::Route routed() const { return routed_; }
  size_t number() const { return number_; }
  size_t openedAt() const { return openedAt_; }

  BraceSplitter splitter_;
  bool region_ = false;
  Directive foreign_ = Directive::None;  // the directive that began the region we are in
  bool zincSection_ = false;

 private:
  void RouteLine(TextView line, LineBreak brk);
  // A piece the splitter cuts: its own line's, in findings.
  void Cut(TextView piece, LineBreak brk) {
    Send(piece, brk, kovrel::Route::Zinc, false, splitter_.PieceLine());
  }
  void Send(TextView text, LineBreak brk, kovrel::Route route, bool kept, size_t line) {
    next_->Take(LineRecord{text, brk, route, kept, line});
  }
  bool Kept(TextView line, bool inCode);

  bool zincFile_;
  bool selective_;
  std::vector<LineRange> ranges_;
  size_t range_ = 0;     // the first range that may still hold a line to come
  size_t number_ = 0;    // of the last input line
  size_t openedAt_ = 0;  // the line where the string or comment open now began
  kovrel::Route routed_ = kovrel::Route::Keyword;  // where the last input line went
  BlockTracker& blocks_;
  const KeywordIndenter& keywords_;
};

// With alignment kept, a Zinc code piece waits for the next one, its
// neighbour below, with the comment and blank pieces between them.
class TablePieces final : public Stage {
 public:
  explicit TablePieces(BraceIndenter& braces) : braces_(braces) {}
  void Take(const LineRecord& record) override;
  void Flush(bool) override { Release({}); }

 private:
  void Hold(const LineRecord& record);
  void Release(TextView below);

  BraceIndenter& braces_;
  struct HeldPiece {
    Text text;
    LineRecord record;
  };
  std::vector<HeldPiece> held_;  // the first count_ are held
  size_t count_ = 0;
  bool endsBlank_ = false;
  RowAbove above_;
};

// Indents each line by its level, keyword or brace, and follows the levels
// through kept lines; with comment indentation, comment lines wait for the
// code line whose indentation they take.
class Indentation final : public Stage {
 public:
  Indentation(const RunSettings& settings, BlockTracker& blocks)
      : keywords(settings.options, settings.style, settings.indentUnit, blocks),
        braces(settings.options, settings.style, settings.indentUnit, blocks),
        commentIndent_(settings.style.commentIndent),
        trimLineEnds_(settings.style.trimLineEnds),
        selective_(!settings.lines.empty()),
        unit_(settings.indentUnit),
        blocks_(blocks) {}
  // The router, whose path (keyword or Zinc) gives comment lines waiting at
  // the end their level.
  void Follow(const Router& router) { router_ = &router; }
  void Take(const LineRecord& record) override;
  // Comment lines waiting: at the level reached.
  void Flush(bool) override { ReleasePending(); }

  KeywordIndenter keywords;
  BraceIndenter braces;

 private:
  void FollowDirective(TextView line, bool zinc);
  template <class Indenter>
  void Indent(Indenter& indenter, const LineRecord& record);
  // moves: the level is a keyword level.
  void ReleasePending(std::int32_t level, bool moves, std::int32_t deeper = 0,
                      std::int64_t width = INT64_MAX);
  void ReleasePending();
  void Unchanged(TextView line, LineBreak brk, bool inString);
  template <class Indenter>
  void Keep(Indenter& indenter, const LineRecord& record);
  void Send(TextView text, LineBreak brk, bool kept, bool inCode, std::int32_t level,
            bool moves = false) {
    LineRecord out;
    out.text = text;
    out.brk = brk;
    out.kept = kept;
    out.inCode = inCode;
    out.level = level;
    out.moves = moves;
    next_->Take(out);
  }

  bool commentIndent_;
  bool trimLineEnds_;
  bool selective_;
  Text unit_;
  HeldLines pending_;  // comment lines, and blank lines after them
  UnitBuffer<char16_t> pendingBuffer_;
  BlockTracker& blocks_;
  const Router* router_ = nullptr;
};

// Trims the text, empties old signature lines, keeps blank lines in a row
// to the style's most, and appends the signature block (see Finisher).
class Finishing final : public Stage {
 public:
  Finishing(const RunSettings& settings, std::function<bool()> open)
      : finisher(settings.apostrophe, settings.signature, !settings.lines.empty(),
                 settings.style.maxBlankLines),
        open_(std::move(open)) {}
  void Take(const LineRecord& record) override {
    auto emit = [this](TextView text, LineBreak brk, std::int32_t level, bool moves) {
      Emit(text, brk, level, moves);
    };
    if (record.kept) return finisher.Keep(record.text, record.brk, emit);
    finisher.Process(record.text, record.brk, record.inCode, record.level, record.moves, emit);
  }
  void Flush(bool end) override {
    auto emit = [this](TextView text, LineBreak brk, std::int32_t level, bool moves) {
      Emit(text, brk, level, moves);
    };
    end ? finisher.End(open_(), emit) : finisher.Flush(emit);
  }

  Finisher finisher;

 private:
  void Emit(TextView text, LineBreak brk, std::int32_t level, bool moves) {
    LineRecord out;
    out.text = text;
    out.brk = brk;
    out.level = level;
    out.moves = moves;
    next_->Take(out);
  }

  // Whether a string, a comment or a protected region runs on to the end.
  std::function<bool()> open_;
};

// The lines out: to the sink, through the columns alignment where the style
// lines cells up.
class Output final : public Stage {
 public:
  Output(const RunSettings& settings, LineSink& sink) : sink_(sink) {
    if (settings.style.alignment == Style::Alignment::Columns && settings.options.FormatSpaces)
      columns_ = std::make_unique<ColumnSink>(sink);
  }
  void Take(const LineRecord& record) override {
    if (columns_) return columns_->Line(record.text, record.brk, record.level);
    if (record.moves) sink_.NextLineMoves();
    sink_.Line(record.text, record.brk);
  }
  void Flush(bool) override { columns_ ? columns_->Done() : sink_.Done(); }

 private:
  LineSink& sink_;
  std::unique_ptr<ColumnSink> columns_;
};

void TableRows::Take(const LineRecord& record) {
  const RowShape shape = RowShapeOf(record.text);
  if (holding_) {
    if (shape == RowShape::Comment || (shape == RowShape::Blank && !heldEndsBlank_)) {
      heldAfter_.Hold(record.text, record.brk);
      heldEndsBlank_ = shape == RowShape::Blank;
      return;
    }
    Release(shape == RowShape::Code ? record.text : TextView());
  }
  if (shape == RowShape::Code) {
    held_.assign(record.text);
    heldBreak_ = record.brk;
    holding_ = true;
    heldEndsBlank_ = false;
    return;
  }
  next_->Take(record);
  above_.Passed(shape);
}

void TableRows::Release(TextView below) {
  if (!holding_) return;
  holding_ = false;
  keywords_.SetNeighbours(above_.line, below);
  next_->Take(LineRecord{held_, heldBreak_});
  keywords_.SetNeighbours({}, {});
  // A line of Zinc or of text that is not JASS ends a table of keyword
  // code (Zinc lines have neighbours of their own).
  if (router_.routed() == Route::Keyword) {
    above_.line.swap(held_);
  } else {
    above_.line.clear();
  }
  above_.blank = false;
  heldAfter_.Release([&](TextView line, LineBreak brk) {
    next_->Take(LineRecord{line, brk});
    above_.Passed(RowShapeOf(line));
  });
}

void Router::Take(const LineRecord& record) {
  const LexState before = LexOpen();
  RouteLine(record.text, record.brk);
  if (before == LexState::Code && LexOpen() != LexState::Code) openedAt_ = number_;
}

// Whether the next input line comes out as it is: inside a region the
// writer protects, or outside the lines asked for.
bool Router::Kept(TextView line, bool inCode) {
  bool kept = region_;
  if (inCode) {
    const Marker marker = RegionMarker(line);
    if (marker == Marker::Off) region_ = true;
    if (marker == Marker::On) region_ = false;
  }
  if (selective_) {
    while (range_ < ranges_.size() && ranges_[range_].last < number_) ++range_;
    kept = kept || range_ == ranges_.size() || number_ < ranges_[range_].first;
  }
  return kept;
}

void Router::RouteLine(TextView line, LineBreak brk) {
  auto cut = [this](TextView piece, LineBreak b) { Cut(piece, b); };
  ++number_;
  blocks_.SetLine(number_);
  const bool inCode = LexOpen() == LexState::Code;
  splitter_.SetLine(number_);
  bool leavesZinc = false;
  // Directives and markers are comment lines: only those need a look.
  size_t first = 0;
  while (first < line.size() && IsBlankUnit(line[first])) ++first;
  const TextView start = line.substr(first);
  if (inCode && (foreign_ != Directive::None || (!start.empty() && start[0] == u'/'))) {
    const Directive directive = DirectiveOf(start);
    if (foreign_ != Directive::None || directive == Directive::NoVJass ||
        directive == Directive::ExternalBlock) {
      if (foreign_ == Directive::None) {
        foreign_ = directive;
      } else if (directive == EndOfRegion(foreign_)) {
        foreign_ = Directive::None;
      }
      if (InZinc()) splitter_.Flush(cut);
      routed_ = kovrel::Route::Foreign;
      Send(line, brk, kovrel::Route::Foreign, true, number_);
      return;
    }
    if (!zincFile_ && !zincSection_ && IsZincMarker(start)) zincSection_ = true;
    leavesZinc = zincSection_ && IsEndZincMarker(start);
  }
  const bool kept = Kept(start, inCode);
  routed_ = InZinc() ? kovrel::Route::Zinc : kovrel::Route::Keyword;
  if (InZinc()) {
    if (kept) {
      splitter_.Follow(line, cut);
      Send(line, brk, kovrel::Route::Zinc, true, number_);
    } else {
      splitter_.Process(line, brk, cut);
    }
  } else {
    Send(line, brk, kovrel::Route::Keyword, kept, number_);
  }
  if (leavesZinc) zincSection_ = false;
}

void TablePieces::Take(const LineRecord& record) {
  if (record.route != Route::Zinc) {
    Release({});
    above_.line.clear();
    return next_->Take(record);
  }
  const RowShape shape = RowShapeOf(record.text);
  if (count_ > 0) {
    if (shape == RowShape::Comment || (shape == RowShape::Blank && !endsBlank_)) {
      Hold(record);
      endsBlank_ = shape == RowShape::Blank;
      return;
    }
    Release(shape == RowShape::Code ? record.text : TextView());
  }
  if (shape == RowShape::Code) {
    Hold(record);
    endsBlank_ = false;
    return;
  }
  next_->Take(record);
  above_.Passed(shape);
}

void TablePieces::Hold(const LineRecord& record) {
  if (count_ == held_.size()) held_.emplace_back();
  HeldPiece& held = held_[count_++];
  held.text.assign(record.text);
  held.record = record;
}

void TablePieces::Release(TextView below) {
  if (count_ == 0) return;
  const size_t count = std::exchange(count_, 0);
  for (size_t k = 0; k < count; ++k) {
    HeldPiece& held = held_[k];
    held.record.text = held.text;
    if (k > 0) {
      next_->Take(held.record);
      above_.Passed(RowShapeOf(held.text));
      continue;
    }
    braces_.SetNeighbours(above_.line, below);
    next_->Take(held.record);
    braces_.SetNeighbours({}, {});
    above_.line.assign(held.text);
    above_.blank = false;
  }
}

void Indentation::Take(const LineRecord& record) {
  blocks_.SetLine(record.line);
  if (record.route == Route::Foreign) return Unchanged(record.text, record.brk, false);
  const bool zinc = record.route == Route::Zinc;
  if ((zinc ? braces.open() : keywords.open()) == LexState::Code)
    FollowDirective(record.text, zinc);
  if (zinc) {
    record.kept ? Keep(braces, record) : Indent(braces, record);
  } else {
    record.kept ? Keep(keywords, record) : Indent(keywords, record);
  }
}

// Text macros: their bodies' blocks are their users'.
void Indentation::FollowDirective(TextView line, bool zinc) {
  const TextView start = TrimLeftView(line);
  if (start.empty() || start[0] != u'/') return;
  switch (DirectiveOf(start)) {
    case Directive::TextMacro:
      blocks_.MacroBodyBegins();
      if (!zinc) keywords.MacroBodyBegins();
      break;
    case Directive::EndTextMacro:
      blocks_.MacroBodyEnds();
      if (!zinc) keywords.MacroBodyEnds();
      break;
    case Directive::RunTextMacro:
      blocks_.MacroRun();
      if (!zinc) keywords.MacroRun();
      break;
    default:
      break;
  }
}

// A line through the indenter. Its break is kept only where it stands
// inside a string.
template <class Indenter>
void Indentation::Indent(Indenter& indenter, const LineRecord& record) {
  const TextView line = record.text;
  LineBreak brk = record.brk;
  const bool inCode = indenter.open() == LexState::Code;
  if (commentIndent_ && inCode) {
    // Comment lines, and the blank lines after them, wait for the code
    // line whose indentation they take. Neither opens anything.
    const TextView t = TrimLeftView(line);
    const bool comment = t.size() >= 2 && t[0] == u'/' && t[1] == u'/';
    if (comment || (!pending_.empty() && IsBlank(line))) {
      pending_.Hold(line, LineBreak::Usual);
      return;
    }
  }
  const LexState start = indenter.open();
  const std::int32_t levelBefore = indenter.level();
  TextView done = indenter.Process(line);
  // A string's blanks and foreign text are what they are.
  if (trimLineEnds_ && (start == LexState::Code || start == LexState::BlockComment) &&
      indenter.open() != LexState::String && indenter.open() != LexState::Foreign)
    done = TrimRightView(done);
  constexpr bool keyword = std::is_same_v<Indenter, KeywordIndenter>;
  if (!pending_.empty()) {
    const std::int32_t level = indenter.lineLevel();
    if (level == kUnleveled) {
      ReleasePending(indenter.level(), keyword);
    } else if (level < levelBefore) {
      // Before a closer, a comment line written deeper than the closer is
      // the body's last line; one written at the closer's depth goes with
      // the closer.
      ReleasePending(level, keyword, level + 1, LeadWidth(line));
    } else {
      ReleasePending(level, keyword);
    }
  }
  if (indenter.open() != LexState::String) brk = LineBreak::Usual;
  // (A line the trim left empty lost its indentation.)
  bool moves = false;
  if constexpr (keyword) moves = indenter.lineMoves() && !done.empty();
  Send(done, brk, false, inCode, indenter.lineLevel(), moves);
}

// The comment lines waiting, at the given level; those written deeper
// than width columns at the deeper level.
void Indentation::ReleasePending(std::int32_t level, bool moves, std::int32_t deeper,
                                 std::int64_t width) {
  pending_.Release([&](TextView out, LineBreak brk) {
    const bool written = !IsBlank(out);
    if (written) {
      const std::int32_t at = LeadWidth(out) > width ? deeper : level;
      // A CR at the end (comment text) would join the LF after it.
      TextView body = trimLineEnds_ ? TrimView(out) : TrimLeftView(out);
      while (!body.empty() && body.back() == u'\r') body.remove_suffix(1);
      out = Indented(unit_, at, body, out, pendingBuffer_);
    } else if (trimLineEnds_) {
      out = TextView();
    }
    // (Not indented by level for the finisher: an old signature line goes.)
    Send(out, brk, false, true, kUnleveled, moves && written);
  });
}

// Before a line that is not indented, or at the end: at the level reached.
void Indentation::ReleasePending() {
  if (pending_.empty()) return;
  const bool zinc = router_->InZinc();
  ReleasePending(zinc ? braces.level() : keywords.level(), !zinc);
}

// A line as it came. Outside the lines asked for, its break comes as it
// came too (none after a last line that had none); elsewhere the line ends
// follow the run's, as their content is what the writer protects.
void Indentation::Unchanged(TextView line, LineBreak brk, bool inString) {
  ReleasePending();
  if (selective_) {
    if (brk == LineBreak::Usual) brk = LineBreak::None;
  } else {
    if (!inString) brk = LineBreak::Usual;
    // A CR at the end (comment text) would join the LF after it.
    while (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
  }
  Send(line, brk, true, true, kUnleveled);
}

// A kept line: its levels followed, its text as it came.
template <class Indenter>
void Indentation::Keep(Indenter& indenter, const LineRecord& record) {
  // Comment lines waiting take the level before the kept line.
  ReleasePending();
  indenter.Follow(record.text);
  Unchanged(record.text, record.brk, indenter.open() == LexState::String);
}

}  // namespace

// The stages in their order, and what they share.
struct LineFormatter::Passes {
  Passes(const RunSettings& settings, bool zincFile, LineSink& sink)
      : indentation(settings, blocks),
        router(settings, zincFile, blocks, indentation.keywords),
        rows(indentation.keywords, router),
        pieces(indentation.braces),
        finishing(settings, [this] { return Open(); }),
        output(settings, sink) {
    indentation.Follow(router);
    const bool lookahead =
        settings.style.alignment == Style::Alignment::Keep && settings.options.FormatSpaces;
    if (lookahead) stages.push_back(&rows);
    stages.push_back(&router);
    if (lookahead) stages.push_back(&pieces);
    stages.push_back(&indentation);
    stages.push_back(&finishing);
    stages.push_back(&output);
    for (size_t k = 0; k + 1 < stages.size(); ++k) stages[k]->SetNext(stages[k + 1]);
    if (settings.lines.empty()) router.splitter_.BlankSignatureLines(&finishing.finisher);
  }

  void Flush(bool end) {
    for (Stage* stage : stages) stage->Flush(end);
  }

  // Whether a string, a block comment, foreign text or a protected region
  // runs on to the end of the text: the signature block would become part
  // of it.
  bool Open() const {
    return router.region_ || router.foreign_ != Directive::None ||
           (router.InZinc() ? indentation.braces.open() : indentation.keywords.open()) !=
               LexState::Code;
  }

  BlockTracker blocks;
  Indentation indentation;
  Router router;
  TableRows rows;
  TablePieces pieces;
  Finishing finishing;
  Output output;
  std::vector<Stage*> stages;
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
  p.router.splitter_.Continue(zinc ? from.open : LexState::Code);
  p.indentation.braces.Continue(zinc ? from.open : LexState::Code, from.braceLevel, from.continues);
  p.indentation.keywords.Continue(zinc ? LexState::Code : from.open, from.inInterface);
  p.finishing.finisher.Continue(from.started);
  p.router.region_ = from.region;
  p.router.foreign_ = from.foreign;
  p.router.zincSection_ = from.zincSection;
}

LineFormatter::~LineFormatter() = default;

void LineFormatter::Add(TextView line, LineBreak brk) {
  passes_->stages.front()->Take(LineRecord{line, brk});
}

void LineFormatter::End() { passes_->Flush(true); }

void LineFormatter::Flush() { passes_->Flush(false); }

void LineFormatter::Reserve(size_t bytes) { passes_->blocks.Reserve(bytes); }

size_t LineFormatter::LinesSeen() const { return passes_->router.number(); }

const BlockTracker& LineFormatter::Blocks() const { return passes_->blocks; }

std::optional<Finding> LineFormatter::OpenAtEnd() const {
  const Router& router = passes_->router;
  switch (router.LexOpen()) {
    case LexState::String:
      return Finding{router.openedAt(), "string without closing quote"};
    case LexState::BlockComment:
      return Finding{router.openedAt(), "block comment without */"};
    case LexState::Foreign:
      return Finding{router.openedAt(), "<? without ?>"};
    default:
      return std::nullopt;
  }
}

bool LineFormatter::MovesByLevel() const { return passes_->indentation.keywords.movesByLevel(); }

LineCarry LineFormatter::Carry() const {
  const Passes& p = *passes_;
  const KeywordIndenter& keywords = p.indentation.keywords;
  const BraceIndenter& braces = p.indentation.braces;
  // Zinc's two passes each track what is open; after Flush both have seen
  // every line and agree. Should they not, a string left open makes the
  // next part's assumption fail, which is the safe way.
  LexState open = keywords.open();
  if (p.router.InZinc())
    open = p.router.splitter_.open() == braces.open() ? braces.open() : LexState::String;
  return LineCarry{open,
                   keywords.depth(),
                   braces.level(),
                   keywords.inInterface(),
                   keywords.inMacroBody(),
                   p.finishing.finisher.started(),
                   p.router.region_,
                   p.router.foreign_,
                   p.router.zincSection_,
                   braces.continues()};
}

}  // namespace kovrel
