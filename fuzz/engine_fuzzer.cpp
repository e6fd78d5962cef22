// Feeds any sequence of UTF-16 units through the engine, with any options,
// in both dialects, and aborts when an invariant breaks:
// - the output ends with two empty lines and the signature block, unless a
//   string, a block comment or a protected region runs on to the end;
// - the characters but blanks of the output before that block are those of
//   the input, in the same order (the formatter only moves, adds and removes
//   white space), unless the input already held signature text;
// - the check, which reads both with a lexer of its own, finds every string
//   and comment text unchanged;
// - formatting the output again gives it back unchanged, also with other
//   line ends, a tab for indentation and no signature block;
// - an unpaired surrogate comes back as it was (the window's units go
//   through WTF-8), and the progress only grows, up to 100;
// - the recover text holds the input's lines;
// - cut in two parts before a line that may begin one, the second continuing
//   from what the first leaves, the parts join to the same output, and the
//   blocks they followed to the same findings.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "block_words.h"
#include "kovrel/formatter.h"
#include "kovrel/line_index.h"
#include "kovrel/typing.h"
#include "kovrel/utf8.h"
#include "lexer.h"
#include "line_formatter.h"
#include "script_lines.h"
#include "utf8.h"

namespace {

using kovrel::LineBreak;
using kovrel::Text;
using kovrel::TextView;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// The text without its blanks: control characters other than blanks are
// code, and stay.
Text Visible(TextView text) {
  Text out;
  for (char16_t unit : text) {
    if (!kovrel::IsBlankUnit(unit)) out.push_back(unit);
  }
  return out;
}

bool ContainsIgnoringCase(TextView text, TextView pattern) {
  Text upper(pattern);
  for (char16_t& unit : upper) unit = kovrel::UpperUnit(unit);
  return kovrel::FindIgnoreCase(text, upper) != TextView::npos;
}

struct Run {
  Text output;
  std::optional<kovrel::CodeChange> change;
  bool tooLarge = false;  // the output would pass its bound: none
};

// The engine's entry on units, as the window calls it.
Run Format(TextView input, const kovrel::RunSettings& settings,
           kovrel::ProgressSink* progress = nullptr) {
  std::string bytes;
  kovrel::AppendWtf8(input, bytes);
  const kovrel::FormatResult result = kovrel::Format(bytes, settings, {progress, {}});
  Run run{{}, result.change, result.tooLarge};
  for (const std::string& piece : result.output) kovrel::AppendValidUtf8(piece, run.output);
  return run;
}

struct Line {
  Text text;
  LineBreak brk;
};

std::vector<Line> LinesOf(TextView text) {
  std::string bytes;
  kovrel::AppendWtf8(text, bytes);
  std::vector<Line> lines;
  kovrel::ScriptLines(kovrel::NeedsLexedLines(bytes))
      .Split(bytes, [&](TextView line, LineBreak brk) {
        lines.push_back({Text(line), brk});
      });
  return lines;
}

class JoiningSink : public kovrel::LineSink {
 public:
  void Line(TextView line, LineBreak brk) override {
    text.append(line);
    text.append(brk == LineBreak::Usual ? u"\r\n" : kovrel::BreakText(brk));
  }
  void NextLineMoves() override { moving.push_back(text.size()); }
  Text text;
  std::vector<size_t> moving;  // where the lines that move by level begin
};

class RangeSink : public kovrel::ProgressSink {
 public:
  void Report(int percent) override {
    if (percent < last || percent > 100) Fail("progress out of order");
    last = percent;
  }
  int last = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t settings = data[0];
  // The bytes as they are, too: whatever they hold is a result, never a
  // crash, and a refusal only where they are neither UTF-8 nor WTF-8.
  {
    const std::string_view raw(reinterpret_cast<const char*>(data + 1), size - 1);
    const kovrel::FormatResult result = kovrel::Format(raw, kovrel::RunSettings{});
    if (result.invalid.has_value() != kovrel::FindInvalidWtf8(raw).has_value())
      Fail("raw bytes refused where they are WTF-8, or taken where they are not");
  }
  const kovrel::FormatOptions options{(settings & 1) != 0, (settings & 2) != 0,
                                      (settings & 4) != 0};
  Text input;
  if (settings & 8) input = u"//! zinc\r\n";
  for (std::size_t i = 1; i + 1 < size; i += 2)
    input.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));

  // The window takes the text up to a NUL.
  const TextView taken = TextView(input).substr(0, input.find(u'\0'));
  kovrel::RunSettings run;
  run.options = options;
  RangeSink progress;
  const Run result = Format(taken, run, &progress);
  // Nested so deep that the output would outgrow its bound: refused, as it
  // should be.
  if (result.tooLarge) return 0;
  if (!taken.empty() && progress.last != 100) Fail("the progress does not end at 100");
  const Text signature = kovrel::SignatureLine(u"'");
  const Text download = kovrel::DownloadLine();
  const bool signed_ =
      ContainsIgnoringCase(taken, signature) || ContainsIgnoringCase(taken, download);
  if (result.change) {
    // Cutting old signature lines out may leave the rest of a comment as
    // code, which the check is right to refuse. Anything else is a fault:
    // the spacing never changes a code token.
    if (signed_) return 0;
    std::fprintf(stderr, "line %zu, %s\n", result.change->line,
                 kovrel::Describe(result.change->kind));
    Fail("the check refused the output");
  }
  const Text& output = result.output;

  // What runs on to the end: a string, a block comment, foreign text, a
  // region.
  kovrel::LexState open = kovrel::LexState::Code;
  bool region = false;
  kovrel::Directive foreign = kovrel::Directive::None;
  const std::vector<Line> lines = LinesOf(taken);
  for (const Line& line : lines) {
    if (open == kovrel::LexState::Code) {
      const kovrel::Directive directive = kovrel::DirectiveOf(line.text);
      if (foreign == kovrel::Directive::None && (directive == kovrel::Directive::NoVJass ||
                                                 directive == kovrel::Directive::ExternalBlock)) {
        foreign = directive;
        continue;
      }
      if (foreign != kovrel::Directive::None) {
        if (directive == (foreign == kovrel::Directive::NoVJass
                              ? kovrel::Directive::EndNoVJass
                              : kovrel::Directive::EndExternalBlock))
          foreign = kovrel::Directive::None;
        continue;
      }
      Text words;
      for (char16_t unit : line.text) {
        const bool blank = kovrel::IsBlankUnit(unit);
        if (!blank || (!words.empty() && words.back() != u' ')) {
          words.push_back(blank ? u' ' : (unit >= u'A' && unit <= u'Z' ? unit + 32 : unit));
        }
      }
      while (!words.empty() && words.back() == u' ') words.pop_back();
      if (words == u"//kovrel-format off" || words == u"// kovrel-format off") region = true;
      if (words == u"//kovrel-format on" || words == u"// kovrel-format on") region = false;
    }
    open = kovrel::ScanLine(line.text, open);
  }
  const Text block = open == kovrel::LexState::Code && !region && foreign == kovrel::Directive::None
                         ? u"\r\n\r\n" + signature + u"\r\n" + download + u"\r\n"
                         : Text();
  if (output.size() < block.size() ||
      TextView(output).substr(output.size() - block.size()) != block) {
    Fail("the output does not end with the signature block");
  }
  if (!signed_) {
    const TextView body = TextView(output).substr(0, output.size() - block.size());
    if (Visible(body) != Visible(taken)) Fail("a character other than white space changed");
  }

  if (Format(output, run).output != output) Fail("a second run changes it");
  for (const char16_t unit : taken) {
    if (unit >= 0xD800 && unit <= 0xDFFF && output.find(unit) == Text::npos)
      Fail("an unpaired surrogate is lost");
  }
  // The recover text: every input line followed by CR LF or its own break.
  {
    std::string bytes;
    kovrel::AppendWtf8(taken, bytes);
    const std::string recovered = kovrel::RejoinedLines(bytes);
    std::string joined;
    for (const Line& line : lines) kovrel::AppendWtf8(line.text, joined);
    std::string seen;
    for (const char c : recovered) {
      if (c != '\r' && c != '\n') seen += c;
    }
    std::string want;
    for (const char c : joined) {
      if (c != '\r' && c != '\n') want += c;
    }
    if (seen != want) Fail("the recover text differs from the input");
  }
  // With the other line ends a run may write, another indentation unit, no
  // signature block.
  std::string takenBytes;
  kovrel::AppendWtf8(taken, takenBytes);
  for (LineBreak lineEnd : {LineBreak::Lf, kovrel::MostCommonBreak(takenBytes)}) {
    kovrel::RunSettings other = run;
    other.lineEnd = lineEnd;
    if (settings & 16) other.indentUnit = u"\t";
    if (settings & 32) other.signature = false;
    if (settings & 64) {
      // The house style, its keys drawn from the input's length.
      other.style = kovrel::KovrelStyle();
      size_t draw = taken.size();
      using Style = kovrel::Style;
      other.style.alignment = static_cast<Style::Alignment>(draw % 3);
      draw /= 3;
      other.style.braces = static_cast<Style::Braces>(draw % 3);
      draw /= 3;
      other.style.commentIndent = draw % 2 == 0;
      other.style.maxBlankLines = draw / 2 % 4;
    }
    if (settings & 128) other.language = kovrel::Language::Zinc;
    const Run once = Format(taken, other);
    if (once.tooLarge) continue;  // another unit indents further
    if (once.change && !signed_) Fail("the check refused the output");
    if (!once.change) {
      const Run twice = Format(once.output, other);
      if (twice.tooLarge || twice.output != once.output)
        Fail("a second run with other line ends changes it");
    }
  }

  // On-type formatting's indentation of a line, from the nearest place it
  // may take the script up, is Format's for the whole text: lines asked in
  // order, so that places learnt on the way are used.
  {
    std::string utf8;
    kovrel::AppendUtf8(taken, utf8);
    kovrel::RunSettings typing = run;
    typing.style = (settings & 16) != 0 ? kovrel::KovrelStyle() : kovrel::ClassicStyle();
    if (settings & 128) typing.language = kovrel::Language::Zinc;
    const kovrel::LineIndex index(utf8);
    kovrel::TypedLines typed(typing);
    const size_t step = 1 + index.Count() / 5;
    for (size_t line = 1 + data[0] % step; line <= index.Count(); line += step) {
      kovrel::RunSettings one = typing;
      one.options.FormatSpaces = false;
      one.lines = {{line, line}};
      const kovrel::FormatResult whole = kovrel::Format(utf8, one);
      if (whole.tooLarge || whole.change || whole.invalid) continue;
      std::string output;
      for (const std::string& piece : whole.output) output += piece;
      const kovrel::LineIndex out(output);
      if (line > out.Count()) continue;
      const std::string_view formatted =
          std::string_view(output).substr(out.Start(line), out.Start(line + 1) - out.Start(line));
      const std::string expected(formatted.substr(0, formatted.find_first_not_of(" \t")));
      if (typed.IndentationAt(utf8, index.Start(line)) != expected)
        Fail("on-type formatting indents a line otherwise than Format");
    }
  }

  // The first line past the middle that may begin a part.
  size_t cut = lines.size() / 2 + 1;
  auto mayBegin = [](TextView line) {
    const TextView t = kovrel::TrimView(line);
    return !t.empty() && t[0] != u'{' && t[0] != u'}' && t.find(u"//") == TextView::npos;
  };
  while (cut < lines.size() && !mayBegin(lines[cut].text)) ++cut;
  // Parts join to the whole run; a part that begins inside keyword blocks
  // assumes none, and where it says its lines move by level, its lines with
  // that many more units in front are the whole run's.
  auto checkParts = [&](const kovrel::RunSettings& with, size_t begin, bool house) {
    JoiningSink whole;
    kovrel::LineFormatter all(with, false, whole);
    for (const Line& line : lines) all.Add(line.text, line.brk);
    all.End();
    JoiningSink parts;
    kovrel::LineFormatter first(with, false, parts);
    for (size_t k = 0; k < begin; ++k) first.Add(lines[k].text, lines[k].brk);
    first.Flush();
    kovrel::LineCarry from = first.Carry();
    if (from.inMacroBody) return;
    // The house style's parts begin where the formatter cuts them: outside
    // Zinc and strings.
    if (house && (from.zincSection || from.open != kovrel::LexState::Code)) return;
    const std::int32_t deeper = from.level;
    from.level = 0;
    const size_t split = parts.text.size();
    parts.moving.clear();
    kovrel::LineFormatter second(with, false, parts, from);
    for (size_t k = begin; k < lines.size(); ++k) second.Add(lines[k].text, lines[k].brk);
    second.End();
    if (deeper > 0) {
      if (!second.MovesByLevel()) return;
      Text units;
      for (std::int32_t n = 0; n < deeper; ++n) units += with.indentUnit;
      Text moved = parts.text.substr(0, split);
      size_t at = split;
      for (const size_t start : parts.moving) {
        moved.append(parts.text, at, start - at);
        moved += units;
        at = start;
      }
      moved.append(parts.text, at);
      if (moved != whole.text) Fail("a part moved by level differs from the whole run");
    } else if (parts.text != whole.text) {
      Fail(!house ? "parts do not join to the whole run"
                  : "parts of the house style do not join to the whole run");
    }

    // The blocks the parts followed, joined, are the whole run's.
    const std::vector<kovrel::BlockTracker::Part> followed = {
        {&first.Blocks(), 0}, {&second.Blocks(), first.LinesSeen()}};
    if (kovrel::BlockTracker::Findings(followed) != all.Blocks().Findings())
      Fail("the parts' findings differ");
  };
  if (cut < lines.size()) checkParts(run, cut, false);
  // The house style's comment lines wait for the next code line: its parts
  // begin where the formatter cuts, at a library or function line.
  auto opensPart = [](TextView line) {
    const TextView t = kovrel::TrimView(line);
    for (const TextView word : {TextView(u"library"), TextView(u"function")}) {
      if (t.substr(0, word.size()) == word && (t.size() == word.size() || t[word.size()] == u' '))
        return t.find(u"//") == TextView::npos;
    }
    return false;
  };
  size_t houseCut = lines.size() / 3 + 1;
  while (houseCut < lines.size() && !opensPart(lines[houseCut].text)) ++houseCut;
  if (houseCut < lines.size()) {
    kovrel::RunSettings house = run;
    house.style = kovrel::KovrelStyle();
    if (settings & 16) house.indentUnit = u"\t";
    checkParts(house, houseCut, true);
  }
  return 0;
}
