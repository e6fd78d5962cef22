#pragma once

#include <cstdint>
#include <vector>

#include "indentation.h"
#include "kovrel/text.h"
#include "line_formatter.h"

namespace kovrel {

// The house style's "columns" alignment, over formatted lines on their way
// to a sink: in a run of consecutive code lines at one level, consecutive
// declarations line up their names and their "=", as gofmt lines up struct
// fields, and consecutive lines with a trailing "//" comment line up the
// comments one blank after the longest code. Only blanks after the
// indentation are put in (spaces, whatever the indentation is written in);
// every other line, and one that holds anything else, passes as it came.
class ColumnSink final : public LineSink {
 public:
  explicit ColumnSink(LineSink& next) : next_(next) {}
  // level: the one the line was indented at, kUnleveled for a line that
  // was not (comment lines, kept lines), which never aligns.
  void Line(TextView line, LineBreak brk, std::int32_t level);
  void Line(TextView line, LineBreak brk) override { Line(line, brk, kUnleveled); }
  void Done() override;

 private:
  // A line of a run, cut where alignment may put blanks: indentation, type
  // (the words before the name), name, value (from "=" to the end of the
  // code), comment. A cell that is not there is empty; a line that is no
  // declaration has all its code in value.
  struct Row {
    Text text;
    LineBreak brk;
    size_t indent, typeEnd, nameBegin, nameEnd, valueBegin, codeEnd, comment;
    bool declaration;
  };
  bool Read(TextView line, Row& row);
  void Release();
  static size_t Width(TextView text);

  LineSink& next_;
  struct Token {
    size_t begin, end;
    SegmentKind kind;
  };
  std::vector<Token> tokens_;
  std::vector<Row> run_;
  std::int32_t runLevel_ = 0;
  std::vector<size_t> typeWidth_, nameWidth_, codeWidth_;
  std::vector<Text> code_;
  Text out_;
};

}  // namespace kovrel
