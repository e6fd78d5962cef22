#include "script_parts.h"

#include <string.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include "block_words.h"
#include "buffers.h"
#include "format_run.h"
#include "line_formatter.h"
#include "script_check.h"
#include "script_lines.h"
#include "simd.h"
#include "utf8.h"

namespace kovrel {

namespace {

// The first occurrence of word that begins before limit. The whole script
// is searched before it is cut, while one core works: sixteen places are
// tried at once for the word's first and last letter, and only where both
// stand is the rest compared (a word is a keyword of three letters or more).
size_t Find(std::string_view bytes, std::string_view word, size_t from, size_t limit) {
  const size_t end =
      std::min(bytes.size(), limit == std::string_view::npos ? limit : limit + word.size() - 1);
  if (from >= end) return std::string_view::npos;
  const size_t last = word.size() - 1;
  for (; last >= 2 && from + last + 16 <= end; from += 16) {
    const char* at = bytes.data() + from;
    for (unsigned both = simd::EqualTo(at, word.front()) & simd::EqualTo(at + last, word.back());
         both != 0; both &= both - 1) {
      const auto k = static_cast<size_t>(std::countr_zero(both));
      if (std::memcmp(at + k + 1, word.data() + 1, last - 1) == 0) return from + k;
    }
  }
  if (from >= end) return std::string_view::npos;
  // The tail, shorter than a block (or all of a one-byte word's search).
  const size_t found = bytes.substr(0, end).find(word, from);
  return found;
}

bool IsLineBlank(char c) { return c == ' ' || c == '\t'; }

// Whether the word at starts a line (after blanks; afterLf: one that follows
// an LF) and is followed by a blank or the line end, and the line holds no
// "//".
bool StartsCleanLine(std::string_view bytes, size_t at, size_t wordSize, bool afterLf) {
  size_t begin = at;
  while (begin > 0 && IsLineBlank(bytes[begin - 1])) --begin;
  if (begin > 0 && bytes[begin - 1] != '\n' && (afterLf || bytes[begin - 1] != '\r')) return false;
  const size_t end = LineEnd(bytes, at);
  const size_t after = at + wordSize;
  if (after < end && !IsLineBlank(bytes[after])) return false;
  return bytes.substr(at, end - at).find("//") == std::string_view::npos;
}

// The start of the first line at or after from that begins with word, when
// the word stands before limit.
size_t NextLineWith(std::string_view bytes, std::string_view word, bool afterLf, size_t from,
                    size_t limit = std::string_view::npos) {
  for (size_t at = Find(bytes, word, from, limit); at != std::string_view::npos;
       at = Find(bytes, word, at + 1, limit)) {
    if (StartsCleanLine(bytes, at, word.size(), afterLf)) {
      while (at > 0 && IsLineBlank(bytes[at - 1])) --at;
      return at;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::vector<size_t> PartStarts(std::string_view bytes, bool zinc, bool afterLf,
                               const std::vector<size_t>& near) {
  // Libraries never nest. Plain JASS has none, and its functions and globals
  // blocks all stand at the top.
  std::vector<std::string_view> words = {"library"};
  if (!zinc && NextLineWith(bytes, "library", afterLf, 0) == std::string_view::npos)
    words = {"function", "globals"};
  std::vector<size_t> starts;
  for (const size_t from : near) {
    size_t best = std::string_view::npos;
    // Each word is looked for only before the best line found so far.
    for (std::string_view word : words)
      best = std::min(best, NextLineWith(bytes, word, afterLf, from, best));
    if (best != std::string_view::npos && best > 0) starts.push_back(best);
  }
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  return starts;
}

namespace {

// Where the lines that read "//! zinc" (with ends, "//! endzinc" too)
// begin, in order, each with whether it is an end.
std::vector<std::pair<size_t, bool>> ZincMarkers(std::string_view utf8, bool ends) {
  std::vector<std::pair<size_t, bool>> found;
  if (utf8.find(ends ? "//! " : "//! zinc") == std::string_view::npos) return found;
  auto look = [&](TextView line, size_t begin) {
    if (IsZincMarker(line)) found.emplace_back(begin, false);
    if (ends && IsEndZincMarker(line)) found.emplace_back(begin, true);
  };
  if (NeedsLexedLines(utf8)) {
    ScriptLines lines(true);
    lines.Split(utf8, [&](TextView line, LineBreak) { look(line, lines.start()); });
    return found;
  }
  // The marker lines are ASCII, and so is everything a trim removes: only
  // the lines that hold the marker text need a look.
  auto lookFor = [&](std::string_view marker) {
    for (size_t at = utf8.find(marker); at != std::string_view::npos;
         at = utf8.find(marker, at + 1)) {
      const size_t begin = utf8.find_last_of("\r\n", at) + 1;  // npos + 1 is 0
      Text line;
      AppendValidUtf8(utf8.substr(begin, LineEnd(utf8, at) - begin), line);
      look(line, begin);
    }
  };
  lookFor("//! zinc");
  if (ends) lookFor("//! endzinc");
  std::sort(found.begin(), found.end());
  return found;
}

// One part of a script, formatted on a thread of its own into a buffer of
// its own (the first part straight into the output).
struct Part {
  std::string_view input;
  std::string* output;
  std::string ownOutput;
  std::optional<Utf8Sink> sink;
  std::optional<LineFormatter> formatter;
  LineCarry carry;
  LoneCrReader split;  // what the split of its lines left
  PartComparison check{std::nullopt, true};
  bool same = false;  // its output is its input, not compared yet
};

// What a part that is not the first assumes the lines before it left:
// nothing open, text before it.
constexpr LineCarry kPartStart{.started = true};

// Parts smaller than this are not worth a thread.
constexpr size_t kLeastPart = 512 << 10;

std::string Joined(const std::vector<std::string>& pieces) {
  std::string joined;
  for (const std::string& piece : pieces) joined += piece;
  return joined;
}

// Runs job(k) for every k below count on up to threads threads, the
// caller's among them. A job that fails (out of memory, say) stops the
// others from taking more; the first failure is raised again on the
// caller's thread.
template <class Job>
void OnThreads(size_t count, size_t threads, Job&& job) {
  std::atomic<size_t> next = 0;
  std::mutex failing;
  std::exception_ptr failure;
  auto work = [&] {
    try {
      for (size_t k = next++; k < count; k = next++) job(k);
    } catch (...) {
      next = count;
      const std::lock_guard lock(failing);
      if (!failure) failure = std::current_exception();
    }
  };
  {
    // Joined on the way out, also where starting one of them fails.
    struct Started {
      std::vector<std::thread> threads;
      ~Started() {
        for (std::thread& thread : threads) thread.join();
      }
    } started;
    for (size_t t = 1; t < std::min(threads, count); ++t) started.threads.emplace_back(work);
    work();
  }
  if (failure) std::rethrow_exception(failure);
}

// Feeds the lines of bytes to a formatter.
void FeedLines(ScriptLines& lines, std::string_view bytes, LineFormatter& formatter,
               Progress& progress) {
  lines.Split(bytes, [&](TextView line, LineBreak brk) {
    formatter.Add(line, brk);
    progress.Passed(TakenBytes(lines.start(), lines.end(), brk));
  });
}

// How many keyword levels deeper a part begins than it assumed, where that
// is all that differs; 0 otherwise.
std::int32_t LevelsDeeper(const LineCarry& reached, const LineCarry& assumed) {
  LineCarry rest = reached;
  rest.level = assumed.level;
  return rest == assumed && reached.level > assumed.level ? reached.level - assumed.level : 0;
}

// Writes units in front of each line that begins at one of starts (in
// order), in place from the end, so that each byte moves once.
void MoveLines(std::string& output, const std::vector<size_t>& starts, std::string_view units) {
  if (starts.empty() || units.empty()) return;
  size_t end = output.size();
  output.resize(output.size() + starts.size() * units.size());
  char* const data = output.data();
  for (size_t k = starts.size(); k-- > 0;) {
    const size_t start = starts[k];
    const size_t to = start + (k + 1) * units.size();
    std::memmove(data + to, data + start, end - start);
    std::memcpy(data + to - units.size(), units.data(), units.size());
    end = start;
  }
}

}  // namespace

std::optional<FormatResult> FormatInParts(std::string_view text, const RunSettings& settings,
                                          const FormatHooks& hooks) {
  // Two parts a core: a core that is slower for a while (a shared machine)
  // then does fewer of them.
  const size_t cores = UsableCores();
  // One core gains nothing from parts.
  const size_t most = settings.parts > 0 ? settings.parts : (cores > 1 ? 2 * cores : 1);
  // Some lines only: a part could not tell its lines' numbers. Columns: a
  // run of lines lined up could reach over a cut.
  if (!settings.lines.empty() || settings.style.alignment == Style::Alignment::Columns)
    return std::nullopt;
  const size_t count = std::min(most, text.size() / kLeastPart);
  if (count < 2) return std::nullopt;
  const bool zincFile = settings.language == Language::Zinc;
  const bool zinc = zincFile || !ZincMarkers(text, false).empty();
  const bool lexed = NeedsLexedLines(text);
  std::vector<size_t> near;
  for (size_t k = 1; k < count; ++k) near.push_back(k * text.size() / count);
  // Where lines are lexed, a part begins after an LF, which ends a line
  // whatever the lexer thought of the lines before it.
  std::vector<size_t> cuts = PartStarts(text, zinc, lexed, near);
  if (cuts.empty()) return std::nullopt;

  cuts.insert(cuts.begin(), 0);
  cuts.push_back(text.size());
  std::vector<Part> parts(cuts.size() - 1);
  // A part that begins between "//! zinc" and "//! endzinc" begins in Zinc.
  std::vector<LineCarry> assumed(parts.size(), kPartStart);
  if (zinc && !zincFile) {
    const std::vector<std::pair<size_t, bool>> markers = ZincMarkers(text, true);
    bool inZinc = false;
    size_t next = 0;
    for (size_t k = 1; k < parts.size(); ++k) {
      for (; next < markers.size() && markers[next].first < cuts[k]; ++next) {
        // An end marker ends a section, a start marker inside one does nothing.
        inZinc = markers[next].second ? false : true;
      }
      assumed[k].zincSection = inZinc;
    }
  }
  FormatResult result;
  std::vector<std::string>& pieces = result.output;
  ReserveOutput(pieces.emplace_back(), text.size());
  pieces.reserve(parts.size());  // the first piece stays where the first part writes
  for (size_t k = 0; k < parts.size(); ++k) {
    Part& part = parts[k];
    part.input = text.substr(cuts[k], cuts[k + 1] - cuts[k]);
    part.output = &pieces.front();
    if (k > 0) {
      ReserveOutput(part.ownOutput, part.input.size());
      part.output = &part.ownOutput;
    }
  }
  const Signature signature = SignatureOf(settings);
  Progress progress(hooks.progress, text.size());
  OnThreads(parts.size(), cores, [&](size_t k) {
    Part& part = parts[k];
    part.sink.emplace(*part.output, settings.lineEnd, OutputBound(part.input.size()));
    // A part may turn out to begin inside blocks left open before it.
    if (k > 0) part.sink->RecordMoves();
    if (k == 0) {
      part.formatter.emplace(settings, zincFile, *part.sink);
    } else {
      part.formatter.emplace(settings, zincFile, *part.sink, assumed[k]);
    }
    part.formatter->Reserve(part.input.size());
    ScriptLines lines(lexed);
    FeedLines(lines, part.input, *part.formatter, progress);
    part.split = lines.reader();
    const bool last = k + 1 == parts.size();
    if (last) {
      part.formatter->End();
    } else {
      part.formatter->Flush();
      part.carry = part.formatter->Carry();
    }
    if (hooks.afterFormat) hooks.afterFormat(*part.output);
    if (settings.check) {
      // Where every part comes back as it was, nothing needs comparing.
      part.same = std::string_view(*part.output) == part.input;
      if (!part.same) part.check = ComparePart(part.input, *part.output, last, signature);
    }
  });
  progress.End();

  // Where a part began otherwise than it assumed: inside keyword blocks
  // left open before it, with nothing else different, its lines move in by
  // as many levels; anything else, and the last part that began as it
  // assumed formats the rest, and the check looks at the whole output.
  size_t used = parts.size();
  size_t base = 0;
  LineCarry reached = parts[0].carry;
  for (size_t k = 1; k < parts.size(); ++k) {
    Part& part = parts[k];
    if (reached == assumed[k]) {
      base = k;
      reached = part.carry;
      continue;
    }
    const std::int32_t deeper = LevelsDeeper(reached, assumed[k]);
    if (deeper > 0 && part.formatter->MovesByLevel()) {
      std::string units;
      for (std::int32_t n = 0; n < deeper; ++n) AppendWtf8(settings.indentUnit, units);
      const std::vector<size_t>& moving = part.sink->moving();
      if (part.sink->written() + moving.size() * units.size() > OutputBound(part.input.size()))
        throw OutputTooLarge{};
      MoveLines(*part.output, moving, units);
      // (Its check stands: only blanks that begin lines moved.)
      if (settings.check && part.same) {
        part.same = false;
        part.check = ComparePart(part.input, *part.output, k + 1 == parts.size(), signature);
      }
      reached = part.carry;
      reached.level += deeper;
      continue;
    }
    Part& before = parts[base];
    before.sink->Allow(text.size() - cuts[base + 1]);
    ScriptLines lines(lexed, before.split);
    Progress quiet(nullptr, 0);
    FeedLines(lines, text.substr(cuts[base + 1]), *before.formatter, quiet);
    before.formatter->End();
    used = base + 1;
    break;
  }
  for (size_t k = 1; k < used; ++k) pieces.push_back(std::move(parts[k].ownOutput));
  std::vector<const LineFormatter*> formatters;
  for (size_t k = 0; k < used; ++k) formatters.push_back(&*parts[k].formatter);
  result.findings = FindingsOf(formatters);
  if (!settings.check) return result;
  bool whole = used < parts.size();
  if (!whole) {
    const auto same = [](const Part& part) { return part.same; };
    if (std::all_of(parts.begin(), parts.end(), same)) return result;
    // The others decide: a part that came back as it was is compared now,
    // for what it leaves open. (Most often none did: no thread is started.)
    if (std::any_of(parts.begin(), parts.end(), same)) {
      OnThreads(used, cores, [&](size_t k) {
        if (parts[k].same)
          parts[k].check = ComparePart(parts[k].input, pieces[k], k + 1 == parts.size(), signature);
      });
    }
  }
  for (size_t k = 0; k < used && !whole; ++k) {
    if (!parts[k].check.clean) whole = true;
  }
  std::optional<Difference> difference;
  if (whole) {
    difference = FindDifference(text, std::string_view(Joined(pieces)), signature);
  } else {
    for (size_t k = 0; k < used; ++k) {
      if (const auto& found = parts[k].check.difference) {
        difference = Difference{cuts[k] + found->at, found->kind};
        break;
      }
    }
  }
  if (difference) {
    result.change = CodeChange{difference->kind, LineIndex(text).LineAt(difference->at)};
    result.output.clear();
  }
  return result;
}

}  // namespace kovrel
