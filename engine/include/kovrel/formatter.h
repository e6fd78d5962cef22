#pragma once

#include <cstdint>
#include <memory>

#include "kovrel/line_list.h"
#include "kovrel/text.h"

namespace kovrel {

// The three switches of the window's check boxes, fixed for one run.
struct FormatOptions {
  bool FormatSpaces = true;
  bool IncludeBrackets = false;
  bool IncludeComma = true;
};

// Receives a whole number from 0 to 100 after every line an indenter passes.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void Report(int percent) = 0;
};

// Where the tool is offered and bugs are reported; fixed at build time.
extern const char16_t* const SiteAddress;

// The engine's state for the program's life. Construct it, call FillTables
// once, then run as often as needed. Runs never overlap.
class FormatterState {
 public:
  FormatterState();

  // Draws the operator placeholders and fills the operator and keyword
  // tables. Call once, before the first run.
  void FillTables();

  // A whole run: Indent, then Finish. Returns the output text, every line
  // followed by CR LF. progress may be null.
  Text Run(TextView input, const FormatOptions& options, TextView apostrophe,
           ProgressSink* progress);

  // The run in its two halves, for callers that act in between (the window
  // re-enables its run button there). Indent splits input into Lines, keeps a
  // copy in InputLines and indents; Finish strips old signature lines, trims
  // and appends the signature block to Lines.
  void Indent(TextView input, const FormatOptions& options, ProgressSink* progress);
  void Finish(TextView apostrophe);

  // The last run's input lines, each followed by CR LF.
  Text RecoverText() const { return InputLines.JoinLines(); }

  LineList Lines;
  LineList InputLines;
  LineList SavedLiterals;
  LineList BlockClosers;
  LineList BlockOpeners;
  SortedLineList OperatorPlaceholders;
  LineList ShieldedOperators;
  std::int32_t IndentLevel = 0;
  std::int32_t CurrentLine = 0;
  bool InInterface = false;
  Text IndentUnit;
  Text LiteralMarker;

  // The running run's options and progress sink.
  FormatOptions Options;
  ProgressSink* Progress = nullptr;
};

// Receives output lines, without their line ends.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void Line(TextView line) = 0;
};

// What a run carries from one line to the next, apart from lines it holds
// back: compared to tell whether a part of a script formatted on its own
// began the way the lines before it left things.
struct LineCarry {
  std::uint8_t open = 0;  // 0, or a string or block comment left open
  std::int32_t level = 0;
  bool inInterface = false;
  bool started = false;  // whether text came out before
  bool operator==(const LineCarry&) const = default;
};

// A run fed one input line at a time, for callers that never hold a whole
// script (the command line): the same output lines as Run, handed to the
// sink as they are done, with no progress reports and no copy of the input
// kept. Whether the text is Zinc must be known before the first line: it is
// if IsZincMarker holds for one of its lines.
//
// A large script can be formatted in parts side by side: the first part by a
// LineFormatter that begins the script, each further one by a LineFormatter
// that continues it from an assumed LineCarry. Every part but the last ends
// with Flush instead of End. The parts' output, one after the other, is the
// whole script's output when each part begins with a line that is neither
// blank nor a lone brace nor holds "//", and the Carry of each part after
// its last line equals the carry the next part assumed.
class LineFormatter {
 public:
  LineFormatter(FormatterState& state, const FormatOptions& options, bool zinc, TextView apostrophe,
                LineSink& sink);
  // Continues a script: the lines before this part left things as from says.
  LineFormatter(FormatterState& state, const FormatOptions& options, bool zinc, TextView apostrophe,
                LineSink& sink, const LineCarry& from);
  ~LineFormatter();
  // One line without its line end; it holds no CR, LF or NUL.
  void Add(TextView line);
  // After the last line: the rest of the output and the signature block.
  void End();
  // After the last line of a part that another part follows: hands out the
  // lines held back, as the next part's first line would.
  void Flush();
  LineCarry Carry() const;

 private:
  struct Passes;
  std::unique_ptr<Passes> passes_;
};

// Whether a line, trimmed, reads exactly "//! zinc".
bool IsZincMarker(TextView line);

// Chooses the dialect of Lines and hands them to AlignZinc or AlignJass.
void Einrücken(FormatterState& state);

// The normalisation of one trimmed code line; returns aline unchanged when
// FormatSpaces is off.
Text ProcessLineGeneral(FormatterState& state, TextView aline);

// The two lines of the signature block.
Text SignatureLine(TextView apostrophe);
Text DownloadLine();

}  // namespace kovrel
