/*
 * Holds the entry points of the formatter, the two built-in styles, the signature lines and the
 * sink that encodes the output. Format turns down text that is not valid WTF-8, then lets
 * FormatBounded run it in parts or in a single pass, where lines go from ScriptLines through a
 * LineFormatter into Utf8Sink. If the settings ask for it, the output is then compared with the
 * input and withheld when the code differs. An output past its bound ends the run by an exception,
 * which Format turns into a result.
 */
#include "kovrel/formatter.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "block_words.h"
#include "buffers.h"
#include "format_run.h"
#include "line_formatter.h"
#include "script_check.h"
#include "script_lines.h"
#include "script_parts.h"
#include "utf8.h"

#ifndef KOVREL_SITE_ADDRESS
#error "KOVREL_SITE_ADDRESS is set by the build"
#endif

namespace kovrel {

// The empty u"" literal makes the build's plain string literal a UTF-16 one when the two are
// joined.
const char16_t* const SiteAddress = u"" KOVREL_SITE_ADDRESS;

// Finisher finds old signature lines by comparing whole lines with this text and DownloadLine's,
// letter case aside. After a change to the wording, lines with the old wording count as ordinary
// comments.
Text SignatureLine(TextView apostrophe) {
  Text line = u"//Code indented using Morvane";
  line.append(apostrophe);
  line.append(u"s Kovrel");
  return line;
}

Text DownloadLine() {
  return Text(u"//Download the newest version and report bugs at ") + SiteAddress;
}

Style ClassicStyle() { return Style{}; }

// Fields not set here keep the defaults of Style, which are the classic style, so a changed
// default reaches both.
Style KovrelStyle() {
  Style style;
  style.unaryMinus = true;
  style.tidySpacing = true;
  style.maxBlankLines = 2;
  style.trimLineEnds = true;
  style.commentIndent = true;
  style.alignment = Style::Alignment::Keep;
  style.braces = Style::Braces::Attach;
  style.continuationIndent = true;
  return style;
}

size_t UsableCores() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  // WebAssembly without threads: one part on the caller's thread.
  return 1;
#elif defined(__linux__)
  // The affinity mask counts the processors this thread may run on, which can be fewer than the
  // machine has. If the call fails, the general count below serves; that may be 0 when unknown,
  // hence the lower limit of 1.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<size_t>(CPU_COUNT(&set));
#endif
  return std::max(1U, std::thread::hardware_concurrency());
}

const char* Describe(CodeChange::Kind kind) {
  switch (kind) {
    case CodeChange::String:
      return "a string";
    case CodeChange::Comment:
      return "a comment";
    default:
      return "the code";
  }
}

Utf8Sink::Utf8Sink(std::string& out, LineBreak usual, size_t limit) : limit_(limit), out_(out) {
  AppendWtf8(BreakText(usual), usual_);
  // The enumerators serve as indexes, so their values must stay within the five places of kept_.
  // Usual gets no text there, since Line takes usual_ for it.
  for (LineBreak brk : {LineBreak::CrLf, LineBreak::Lf, LineBreak::Cr, LineBreak::None})
    AppendWtf8(BreakText(brk), kept_[static_cast<size_t>(brk)]);
}

void Utf8Sink::Line(TextView line, LineBreak brk) {
  const std::string& end = brk == LineBreak::Usual ? usual_ : kept_[static_cast<size_t>(brk)];
  // Three bytes a unit at most.
  const size_t most = 3 * line.size() + end.size();
  written_ += line.size() + end.size();
  if (written_ > limit_) throw OutputTooLarge{};
  // Room is checked for the longest encoding, so encoding cannot run past the stage. A line of
  // 22,000 units may need 66,000 bytes, more than the 65,536 of the stage, and goes straight to
  // the output, after what was staged before it.
  if (staged_ + most > kStage) {
    Done();
    if (most > kStage) {
      AppendWtf8(line, out_);
      out_ += end;
      return;
    }
  }
  staged_ += EncodeWtf8(line, stage_.get() + staged_);
  std::copy(end.begin(), end.end(), stage_.get() + staged_);
  staged_ += end.size();
}

// Also called by Line in the middle of a run; the output is complete only after a last call.
void Utf8Sink::Done() {
  out_.append(stage_.get(), staged_);
  staged_ = 0;
}

std::vector<Finding> FindingsOf(const std::vector<const LineFormatter*>& formatters) {
  std::vector<BlockTracker::Part> parts;
  size_t offset = 0;
  for (const LineFormatter* formatter : formatters) {
    parts.push_back({&formatter->Blocks(), offset});
    offset += formatter->LinesSeen();
  }
  std::vector<Finding> findings = BlockTracker::Findings(parts);
  if (std::optional<Finding> open = formatters.back()->OpenAtEnd()) {
    open->line += offset - formatters.back()->LinesSeen();
    // Goes in after the findings of the same line; the search relies on their being sorted by
    // line.
    const auto at =
        std::upper_bound(findings.begin(), findings.end(), open->line,
                         [](size_t line, const Finding& finding) { return line < finding.line; });
    findings.insert(at, std::move(*open));
  }
  return findings;
}

Signature SignatureOf(const RunSettings& settings) {
  return Signature(SignatureLine(settings.apostrophe), DownloadLine(), settings.lineEnd,
                   settings.style.commentIndent);
}

namespace {

FormatResult FormatBounded(std::string_view bytes, const RunSettings& settings,
                           const FormatHooks& hooks) {
  if (std::optional<FormatResult> parts = FormatInParts(bytes, settings, hooks))
    return std::move(*parts);
  FormatResult result;
  std::string& output = result.output.emplace_back();
  ReserveOutput(output, bytes.size());
  // For 1,000 bytes of input the limit is 16,000 + 1,048,576 = 1,064,576.
  Utf8Sink sink(output, settings.lineEnd, OutputBound(bytes.size()));
  LineFormatter formatter(settings, settings.language == Language::Zinc, sink);
  formatter.Reserve(bytes.size());
  Progress progress(hooks.progress, bytes.size());
  ScriptLines lines(NeedsLexedLines(bytes));
  lines.Split(bytes, [&](TextView line, LineBreak brk) {
    formatter.Add(line, brk);
    progress.Passed(TakenBytes(lines.start(), lines.end(), brk));
  });
  // Has to come before the output and findings are read: the sink's last staged bytes and the
  // state at the end of the text depend on it.
  formatter.End();
  progress.End();
  result.findings = FindingsOf({&formatter});
  if (hooks.afterFormat) hooks.afterFormat(output);
  if (!settings.check) return result;
  // Runs after the hook, so it compares the output as the hook leaves it. On a difference the
  // findings stay, but the text is dropped.
  if (const auto difference =
          FindDifference(bytes, std::string_view(output), SignatureOf(settings))) {
    result.change = CodeChange{difference->kind, LineIndex(bytes).LineAt(difference->at)};
    result.output.clear();
  }
  return result;
}

}  // namespace

FormatResult Format(std::string_view bytes, const RunSettings& settings, const FormatHooks& hooks) {
  if (auto problem = FindInvalidWtf8(bytes)) {
    FormatResult result;
    result.invalid = problem;
    return result;
  }
  try {
    return FormatBounded(bytes, settings, hooks);
  } catch (const OutputTooLarge&) {
    FormatResult result;
    result.tooLarge = true;
    return result;
  }
}

// The line reported is one of before, so the two texts cannot be swapped.
std::optional<CodeChange> FindCodeChange(std::string_view before, std::string_view after,
                                         const RunSettings& settings) {
  const auto difference = FindDifference(before, after, SignatureOf(settings));
  if (!difference) return std::nullopt;
  return CodeChange{difference->kind, LineIndex(before).LineAt(difference->at)};
}

std::string RejoinedLines(std::string_view bytes) {
  std::string joined;
  joined.reserve(bytes.size() + bytes.size() / 16 + 2);
  ScriptLines lines(NeedsLexedLines(bytes));
  LoneCrReader reader;
  lines.Split(bytes, [&](TextView line, LineBreak) {
    joined.append(bytes.substr(lines.start(), lines.end() - lines.start()));
    // The reader takes the line first, so that open() tells the state at its break.
    reader.Passed(line);
    // A break inside a string is the string's.
    const size_t next = lines.end() + (bytes.substr(lines.end(), 2) == "\r\n" ? 2 : 1);
    // A break inside a string is copied byte for byte, a lone LF staying an LF. A last line
    // without a break gets a CR LF even if a string is open.
    if (reader.open() == LexState::String && lines.end() < bytes.size()) {
      joined.append(bytes.substr(lines.end(), std::min(next, bytes.size()) - lines.end()));
    } else {
      joined.append("\r\n");
    }
  });
  return joined;
}

}  // namespace kovrel
