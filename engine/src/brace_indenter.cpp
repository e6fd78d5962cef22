#include "brace_indenter.h"

#include "code_line.h"
#include "code_tokens.h"
#include "indentation.h"

namespace kovrel {

using namespace std::string_view_literals;

namespace {

// Whether the code of a line ends with "{" (a comment may follow it).
bool EndsInOpeningBrace(TextView t) {
  char16_t last = 0;
  ScanLine(t, LexState::Code, [&](SegmentKind kind, size_t begin, size_t end) {
    if (kind != SegmentKind::Code) {
      if (kind == SegmentKind::String || kind == SegmentKind::Rawcode) last = u'"';
      return;
    }
    for (size_t i = begin; i < end; ++i) {
      if (!IsBlankUnit(t[i])) last = t[i];
    }
  });
  return last == u'{';
}

// Whether a line stands one level further in than the statement it goes on
// with: after a line that stops short (continues), all but one that begins
// with a brace or ")"; and a chained call on a line of its own (".f()").
bool StepsIn(bool continues, TextView t) {
  return (continues && t[0] != u'{' && t[0] != u'}' && t[0] != u')') || t[0] == u'.';
}

}  // namespace

BraceJoiner::Reading BraceJoiner::Read(TextView piece, LexState start) const {
  Reading reading;
  size_t lastAt = 0;
  size_t units = 0;
  reading.open = ScanLine(piece, start, [&](SegmentKind kind, size_t begin, size_t end) {
    if (kind != SegmentKind::Code) {
      const bool literal = kind == SegmentKind::String || kind == SegmentKind::Rawcode;
      if (!literal) reading.comment = true;
      // A literal left open (a rawcode ends with its line) would take in
      // what is put after it.
      const bool closed =
          literal && lexer_detail::SkipLiteral(piece, begin + 1, piece[begin]).closed;
      if (literal && reading.first == 0) reading.first = u'"';
      if (literal) ++units;
      reading.last = literal && closed ? u'"' : (literal ? 0 : reading.last);
      return;
    }
    for (size_t i = begin; i < end; ++i) {
      if (!IsBlankUnit(piece[i])) {
        if (reading.first == 0) reading.first = piece[i];
        reading.last = piece[i];
        lastAt = i;
        ++units;
      }
    }
  });
  reading.single = units == 1;
  const TextView t = TrimLeftView(piece);
  reading.commentFirst = t.size() >= 2 && t[0] == u'/' && (t[1] == u'/' || t[1] == u'*');
  if (reading.last != 0 && IsWordChar(reading.last)) {
    size_t begin = lastAt + 1;
    while (begin > 0 && IsWordChar(piece[begin - 1])) --begin;
    reading.lastWord = piece.substr(begin, lastAt + 1 - begin);
  }
  return reading;
}

TextView BraceIndenter::Process(TextView line) {
  const LexState start = open_;
  const TextView t = CodeLineOf(line, open_);
  const std::int32_t levelAbove = codeLevel_;
  lineLevel_ = kUnleveled;
  if (t.empty()) {
    if (!StandsBetweenRows(line, start)) codeLevel_ = kUnleveled;
    // The code after a string or comment that ends on this line may end a
    // statement.
    if (continuation_ && start != LexState::Code) FollowStatement(line, start);
    return moveCommentLines_ && start == LexState::BlockComment ? shift_.Apply(line, unit_) : line;
  }

  if (keepBraces_) {
    lineLevel_ = FollowBraces(t);
  } else {
    // A line opens a block where its code ends with "{" and closes one where
    // it begins with "}": a lone brace, or a line the joiner made. (The
    // splitter leaves a "{" in no other code, so only lines that hold one
    // are read for it.)
    const char16_t brace = LoneBraceOf(t);
    const bool closes = brace == u'}' || (brace == 0 && t[0] == u'}');
    const bool opens =
        brace == u'{' || (brace == 0 && t.find(u'{') != TextView::npos && EndsInOpeningBrace(t));
    // A brace that closes nothing changes nothing but a finding.
    if (closes) {
      if (level_ > 0) --level_;
      blocks_.Close(u"}");
    }
    lineLevel_ = level_;
    if (opens) {
      ++level_;
      blocks_.Open(u"{");
    }
  }
  stepped_ = false;
  bodyStepped_ = false;
  if (continuation_) {
    // A brace ends what a header without one governed: "if (a)" and "{"
    // below it stand at one level.
    if (t[0] == u'{' || t[0] == u'}') bodies_ = 0;
    stepped_ = StepsIn(continues_, t);
    bodyStepped_ = bodies_ > 0;
    lineLevel_ += bodies_ + (stepped_ ? 1 : 0);
    FollowStatement(t, LexState::Code);
  }
  codeLevel_ = lineLevel_;
  const TextView body = IsLoneBrace(t) ? t
                        : aligned_     ? Normalised(t, levelAbove)
                                       : normaliser_.ProcessLineGeneral(t);
  const TextView result = Indented(unit_, lineLevel_, body, line, indented_);
  if (moveCommentLines_ && open_ == LexState::BlockComment)
    shift_.Opened(line, body, unit_, lineLevel_);
  return result;
}

TextView BraceIndenter::Normalised(TextView t, std::int32_t levelAbove) {
  // As in keyword code: a line with a run of blanks, next to code lines at
  // its level. A line that holds a brace (in code or not) neither aligns
  // nor is aligned to, and one the statement runs on from has its next line
  // further in.
  auto holdsBrace = [](TextView line) { return line.find_first_of(u"{}") != TextView::npos; };
  if (!AlignedLines::MayAlign(t) || holdsBrace(t) || AlignedLines::CodeNeighbour(t).empty())
    return normaliser_.ProcessLineGeneral(t);
  NeighbourLine above{AlignedLines::CodeNeighbour(above_)};
  if (levelAbove != lineLevel_) above.written = {};
  above.aligns = AlignedLines::HoldsRun(above.written) && !holdsBrace(above.written);
  NeighbourLine below{AlignedLines::CodeNeighbour(below_)};
  // The line below is a neighbour only where it stands at this line's
  // level, as it sees this one: both one level further in than the
  // statement, or neither.
  const bool belowSteps =
      continuation_ && !below.written.empty() && StepsIn(continues_, below.written);
  if (open_ != LexState::Code || belowSteps != stepped_ || holdsBrace(below.written))
    below.written = {};
  // Nor across a header without a brace and the body it governs.
  if (bodyStepped_) above.written = {};
  if (bodies_ > 0 && !continues_) below.written = {};
  below.aligns = AlignedLines::HoldsRun(below.written);
  return aligned_->Normalise(normaliser_, t, above, below);
}

std::int32_t BraceIndenter::FollowBraces(TextView t) {
  // The line stands at the level its leading closing braces leave.
  bool leading = true;
  std::int32_t lineLevel = level_;
  ScanLine(t, LexState::Code, [&](SegmentKind kind, size_t begin, size_t end) {
    if (kind != SegmentKind::Code) {
      if (leading) lineLevel = level_;
      leading = false;
      return;
    }
    for (size_t i = begin; i < end; ++i) {
      if (t[i] == u'{') {
        if (leading) lineLevel = level_;
        leading = false;
        ++level_;
        blocks_.Open(u"{");
      } else if (t[i] == u'}') {
        if (level_ > 0) --level_;
        blocks_.Close(u"}");
      } else if (leading && !IsBlankUnit(t[i])) {
        lineLevel = level_;
        leading = false;
      }
    }
  });
  return leading ? level_ : lineLevel;
}

void BraceIndenter::FollowStatement(TextView line, LexState start) {
  char16_t last = 0;
  size_t firstAt = TextView::npos;  // the first unit of code that is no blank
  size_t lastAt = 0;
  auto read = [&](size_t i) {
    const char16_t c = line[i];
    if (IsBlankUnit(c)) return;
    if (firstAt == TextView::npos) firstAt = i;
    last = c;
    lastAt = i;
    switch (c) {
      case u'(':
      case u'[':
        ++brackets_;
        break;
      case u')':
      case u']':
        if (brackets_ > 0) --brackets_;
        break;
      case u'{':
        bracketsOutside_.push_back(brackets_);
        brackets_ = 0;
        break;
      case u'}':
        brackets_ = bracketsOutside_.empty() ? 0 : bracketsOutside_.back();
        if (!bracketsOutside_.empty()) bracketsOutside_.pop_back();
        break;
      default:
        break;
    }
  };
  if (start == LexState::Code && line.find_first_of(u"/\"'<?") == TextView::npos) {
    // No literal, comment or foreign text can stand in it: every unit is
    // code (most lines, read without a lexer).
    for (size_t i = 0; i < line.size(); ++i) read(i);
  } else {
    ScanLine(line, start, [&](SegmentKind kind, size_t begin, size_t end) {
      if (kind == SegmentKind::String || kind == SegmentKind::Rawcode) {
        if (firstAt == TextView::npos) firstAt = begin;
        last = u'"';
        lastAt = begin;
      }
      if (kind != SegmentKind::Code) return;
      for (size_t i = begin; i < end; ++i) read(i);
    });
  }
  if (last == 0) return;
  if (!continues_) {
    // A statement begins: a header with its condition, or "else"
    // ("} else" too), may govern the next statement without a brace.
    size_t i = firstAt;
    while (i < line.size() && (line[i] == u'}' || IsBlankUnit(line[i]))) ++i;
    size_t end = i;
    while (end < line.size() && IsNameUnit(line[end])) ++end;
    TextView word = line.substr(i, end - i);
    const bool isElse = word == u"else"sv;
    if (isElse && lastAt + 1 > end) {
      // "else if (a)" is a header as "if (a)" is.
      size_t next = end;
      while (next < line.size() && IsBlankUnit(line[next])) ++next;
      end = next;
      while (end < line.size() && IsNameUnit(line[end])) ++end;
      word = line.substr(next, end - next);
    }
    // "if (a)", "while (a)", "for (...)" end with their condition's ")",
    // "else" with itself.
    header_ = word == u"if"sv || word == u"while"sv || word == u"for"sv;
    headerEnd_ = header_ ? u')' : u'e';
    header_ = header_ || (isElse && word == u"else"sv && lastAt + 1 == end);
  }
  // A line goes on where its code stops short (an operator, a comma or an
  // opening bracket at its end, a bracket left open), or where the next
  // line begins with "." (a chained call, read there). (A line without ";"
  // may be a macro's.)
  continues_ = TextView(u",([+-*/%=<>&|!").find(last) != TextView::npos || brackets_ > 0;
  if (continues_) return;
  if (header_ && last == headerEnd_) {
    ++bodies_;
  } else if (last == u';' || last == u'{' || last == u'}') {
    // (A body's statement ends with ";"; a line without one, a chained
    // call below may still go on.)
    bodies_ = 0;
  }
  header_ = false;
}

void BraceIndenter::Follow(TextView line) {
  shift_.Stop();
  if (continuation_) FollowStatement(line, open_);
  shift_.Stop();
  // A line that begins inside a string, a comment or foreign text counts no
  // brace, as Process counts none there.
  const bool counts = open_ == LexState::Code;
  open_ = ScanLine(line, open_, [&](SegmentKind kind, size_t begin, size_t end) {
    if (kind != SegmentKind::Code || !counts) return;
    for (size_t i = begin; i < end; ++i) {
      if (line[i] == u'{') {
        ++level_;
        blocks_.Open(u"{");
      }
      if (line[i] == u'}') {
        if (level_ > 0) --level_;
        blocks_.Close(u"}");
      }
    }
  });
}

}  // namespace kovrel
