/*
 * Lines up declarations, their "=" and trailing comments by holding code lines back until the
 * width of each column is known. Line gathers the rows that Read has cut into cells; a line Read
 * refuses, a change of level or Done calls Release, which measures the cells, pads them and hands
 * the lines on in order. Done has to follow the last line, or the run still held never comes out.
 */
#include "column_sink.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "code_tokens.h"

namespace kovrel {

namespace {

// Words that make a line something other than a declaration.
bool IsStatementWord(TextView word) {
  // Words not listed, such as "local" or "constant", count as part of the type: "local integer n"
  // is cut into the type "local integer" and the name "n". Letter case matters.
  static constexpr std::u16string_view kWords[] = {
      u"call",        u"set",       u"return",       u"if",           u"elseif",    u"else",
      u"then",        u"endif",     u"loop",         u"endloop",      u"exitwhen",  u"function",
      u"endfunction", u"method",    u"endmethod",    u"struct",       u"endstruct", u"globals",
      u"endglobals",  u"library",   u"library_once", u"endlibrary",   u"scope",     u"endscope",
      u"module",      u"endmodule", u"interface",    u"endinterface", u"native",    u"type",
      u"extends",     u"implement", u"while",        u"for",          u"do",        u"break",
      u"takes",       u"returns",   u"requires",     u"needs",        u"uses",      u"initializer",
      u"hook",        u"keyword",   u"operator",     u"and",          u"or",        u"not",
      u"true",        u"false",     u"null",         u"debug",        u"optional",  u"defaults",
      u"delegate"};
  return std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords);
}

// Narrower than IsNameUnit: a number or a token that begins with "$" consists of name units too,
// but is no word of a declaration.
bool IsWordStart(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

}  // namespace

size_t ColumnSink::Width(TextView text) {
  // Characters, not units: a surrogate pair is one.
  size_t width = 0;
  for (const char16_t unit : text) width += unit < 0xDC00 || unit > 0xDFFF ? 1 : 0;
  return width;
}

// False means that the line cannot join a run; row may then be half filled, and Line drops it. The
// offsets are units into line and hold for row.text once Line has copied the line there.
bool ColumnSink::Read(TextView line, Row& row) {
  // (Every line is read: the tokens' room is kept from one to the next.)
  std::vector<Token>& tokens = tokens_;
  tokens.clear();
  const LexState open = ForEachToken(line, [&](SegmentKind kind, size_t begin, size_t end) {
    tokens.push_back({begin, end, kind});
  });
  if (open != LexState::Code || tokens.empty()) return false;
  const bool comment = tokens.back().kind == SegmentKind::LineComment;
  const size_t code = tokens.size() - (comment ? 1 : 0);
  if (code == 0) return false;
  for (size_t k = 0; k < code; ++k) {
    if (tokens[k].kind == SegmentKind::LineComment || tokens[k].kind == SegmentKind::BlockComment ||
        tokens[k].kind == SegmentKind::Foreign)
      return false;
  }
  row.indent = tokens[0].begin;
  row.codeEnd = tokens[code - 1].end;
  row.comment = comment ? tokens.back().begin : line.size();
  // Words, at least two, then "=", ";" or the end: the last word is the
  // name.
  size_t words = 0;
  while (
      words < code && tokens[words].kind == SegmentKind::Code &&
      IsWordStart(line[tokens[words].begin]) &&
      !IsStatementWord(line.substr(tokens[words].begin, tokens[words].end - tokens[words].begin)))
    ++words;
  const TextView after =
      words < code ? line.substr(tokens[words].begin, tokens[words].end - tokens[words].begin)
                   : TextView();
  // "integer array a[5]" stops at "[" and "a b == c" at the single token "==", so neither is a
  // declaration.
  row.declaration = words >= 2 && (words == code || ((after == u"=" || after == u";") &&
                                                     tokens[words].kind == SegmentKind::Code));
  if (row.declaration) {
    row.typeEnd = tokens[words - 2].end;
    row.nameBegin = tokens[words - 1].begin;
    row.nameEnd = tokens[words - 1].end;
    // Without "=" the value begins right at the end of the name, so a ";" keeps the blanks written
    // before it.
    row.valueBegin = words < code && after == u"=" ? tokens[words].begin : row.nameEnd;
  } else {
    // Code that declares nothing has only its comment to line up; without one it ends the run.
    if (!comment) return false;
    row.typeEnd = row.nameBegin = row.nameEnd = row.valueBegin = row.indent;
  }
  return true;
}

void ColumnSink::Line(TextView line, LineBreak brk, std::int32_t level) {
  Row row;
  const bool member = level != kUnleveled && brk == LineBreak::Usual && Read(line, row);
  // The held rows go out before a line that is passed straight on, which keeps the order.
  // runLevel_ counts only while the run has rows.
  if (!member || (!run_.empty() && level != runLevel_)) Release();
  if (!member) {
    next_.Line(line, brk);
    return;
  }
  row.text.assign(line);
  row.brk = brk;
  runLevel_ = level;
  run_.push_back(std::move(row));
}

void ColumnSink::Done() {
  Release();
  next_.Done();
}

void ColumnSink::Release() {
  if (run_.empty()) return;
  const size_t count = run_.size();
  auto text = [](const Row& row, size_t begin, size_t end) {
    return TextView(row.text).substr(begin, end - begin);
  };
  // Lines a cell up over each stretch of consecutive lines that have it:
  // at[k] is the widest of the stretch.
  auto stretches = [&](auto has, auto width, std::vector<size_t>& at) {
    at.assign(count, 0);
    // Widths 3 and 7, then a line without the cell, then width 4 give 7, 7, 0, 4: a gap starts a
    // new stretch.
    for (size_t first = 0; first < count;) {
      if (!has(first)) {
        ++first;
        continue;
      }
      size_t last = first;
      size_t widest = 0;
      while (last < count && has(last)) widest = std::max(widest, width(last++));
      std::fill(at.begin() + first, at.begin() + last, widest);
      first = last;
    }
  };
  auto declaration = [&](size_t k) { return run_[k].declaration; };
  auto valued = [&](size_t k) {
    return run_[k].declaration && run_[k].valueBegin > run_[k].nameEnd;
  };
  stretches(
      declaration, [&](size_t k) { return Width(text(run_[k], run_[k].indent, run_[k].typeEnd)); },
      typeWidth_);
  // Each valued line is a declaration, so a stretch of them lies within one stretch of types:
  // their names begin at one column, and padding the names is enough to line up the "=".
  stretches(
      valued, [&](size_t k) { return Width(text(run_[k], run_[k].nameBegin, run_[k].nameEnd)); },
      nameWidth_);
  // The code of each line, its cells lined up, after the indentation.
  code_.resize(count);
  auto pad = [](Text& out, size_t width, size_t to) {
    if (to > width) out.append(to - width, u' ');
  };
  // "integer a = 1" over "real bc = 2" has the widths 7 for types and 2 for names, and becomes
  // "integer a  = 1" over "real    bc = 2".
  for (size_t k = 0; k < count; ++k) {
    const Row& r = run_[k];
    Text& out = code_[k];
    out.clear();
    if (!r.declaration) {
      out.assign(text(r, r.indent, r.codeEnd));
      continue;
    }
    const TextView type = text(r, r.indent, r.typeEnd);
    const TextView name = text(r, r.nameBegin, r.nameEnd);
    out.append(type);
    pad(out, Width(type), typeWidth_[k]);
    out.push_back(u' ');
    out.append(name);
    if (valued(k)) {
      pad(out, Width(name), nameWidth_[k]);
      out.push_back(u' ');
    }
    out.append(text(r, r.valueBegin, r.codeEnd));
  }
  auto commented = [&](size_t k) { return run_[k].comment < run_[k].text.size(); };
  // Measured only now, because the padding put in above is part of the code's width.
  stretches(
      commented, [&](size_t k) { return Width(code_[k]); }, codeWidth_);
  for (size_t k = 0; k < count; ++k) {
    const Row& r = run_[k];
    out_.assign(text(r, 0, r.indent));
    out_.append(code_[k]);
    if (commented(k)) {
      pad(out_, Width(code_[k]), codeWidth_[k]);
      out_.push_back(u' ');
      out_.append(text(r, r.comment, r.text.size()));
    }
    next_.Line(out_, r.brk);
  }
  run_.clear();
}

}  // namespace kovrel
