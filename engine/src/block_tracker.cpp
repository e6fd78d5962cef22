#include "block_tracker.h"

#include <algorithm>
#include <string>
#include <utility>

#include "kovrel/text.h"

namespace kovrel {

namespace {

struct Pair {
  const char* opener;
  const char* closer;
  // What a block may hold: a closer passes over open blocks of lower or
  // equal rank (left open inside it) and stops at a higher one. An endif
  // never closes an if of another function.
  int rank;
};

// Each opener with its closer. "else" and "elseif" close an "if" block
// and go on with it.
constexpr Pair kPairs[] = {{"if", "endif", 0},
                           {"loop", "endloop", 0},
                           {"function", "endfunction", 1},
                           {"method", "endmethod", 1},
                           {"globals", "endglobals", 1},
                           {"struct", "endstruct", 2},
                           {"module", "endmodule", 2},
                           {"interface", "endinterface", 2},
                           {"library", "endlibrary", 3},
                           {"scope", "endscope", 3},
                           {"{", "}", 0},
                           {"static if", "endif", 0},
                           {"else", "endif", 0},
                           {"elseif", "endif", 0}};
constexpr std::uint8_t kPairCount = sizeof kPairs / sizeof kPairs[0];
constexpr std::uint8_t kIf = 0;
constexpr std::uint8_t kStaticIf = kPairCount - 3;
constexpr std::uint8_t kElse = kPairCount - 2;
constexpr std::uint8_t kElseIf = kPairCount - 1;
// Words are numbered openers first, then closers, then the rest.
constexpr std::uint8_t kUnknown = 2 * kPairCount;
// The preprocessor's lines: a text macro's or a novjass section's body
// begins (its blocks are fragments) or ends, or a text macro is run (it may
// open or close blocks of its own).
constexpr std::uint8_t kBodyBegins = kUnknown + 1;
constexpr std::uint8_t kBodyEnds = kUnknown + 2;
constexpr std::uint8_t kMacroRun = kUnknown + 3;

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c; }

bool Matches(TextView word, const char* name) {
  size_t i = 0;
  for (; name[i] != '\0'; ++i) {
    if (i == word.size() || Lower(word[i]) != static_cast<char16_t>(name[i])) return false;
  }
  return i == word.size();
}

const char* NameOf(std::uint8_t word) {
  if (word < kPairCount) return kPairs[word].opener;
  // "else" and "elseif" are closers of their own name.
  const std::uint8_t pair = word - kPairCount;
  return pair >= kElse ? kPairs[pair].opener : kPairs[pair].closer;
}

// The block kind an opener starts or goes on with.
std::uint8_t KindOf(std::uint8_t opener) {
  return opener == kElse || opener == kElseIf || opener == kStaticIf ? kIf : opener;
}

bool GoesOn(std::uint8_t word) {
  return word == kElse || word == kElseIf || word == kPairCount + kElse ||
         word == kPairCount + kElseIf;
}

}  // namespace

std::uint8_t BlockTracker::OpenerIndex(TextView word) {
  for (std::uint8_t k = 0; k < kPairCount; ++k) {
    if (Matches(word, kPairs[k].opener)) return k;
  }
  return kUnknown;
}

std::uint8_t BlockTracker::CloserIndex(TextView word) {
  for (std::uint8_t k = 0; k < kElse; ++k) {
    if (Matches(word, kPairs[k].closer)) return kPairCount + k;
  }
  if (Matches(word, "else")) return kPairCount + kElse;
  if (Matches(word, "elseif")) return kPairCount + kElseIf;
  return kUnknown;
}

void BlockTracker::Directive(TextView line) {
  size_t i = 0;
  while (i < line.size() && IsBlankUnit(line[i])) ++i;
  if (line.size() - i < 3 || line[i] != u'/' || line[i + 1] != u'/' || line[i + 2] != u'!') return;
  i += 3;
  while (i < line.size() && IsBlankUnit(line[i])) ++i;
  // The word runs to anything but a letter or "_" ("//! endtextmacro//===").
  size_t end = i;
  while (end < line.size() &&
         ((Lower(line[end]) >= u'a' && Lower(line[end]) <= u'z') || line[end] == u'_'))
    ++end;
  const TextView word = line.substr(i, end - i);
  std::uint8_t kind = kUnknown;
  if (Matches(word, "textmacro") || Matches(word, "textmacro_once") || Matches(word, "novjass"))
    kind = kBodyBegins;
  if (Matches(word, "endtextmacro") || Matches(word, "endnovjass")) kind = kBodyEnds;
  if (Matches(word, "runtextmacro")) kind = kMacroRun;
  if (kind != kUnknown) events_.push_back({line_, kind, false});
}

void BlockTracker::Reserve(size_t bytes) {
  // Room for a block line every 16 bytes: pages never written cost nothing,
  // while growing would copy the events and fault in fresh pages.
  events_.reserve(bytes / 16 + 64);
}

namespace {

// Goes through the events as they came, keeping the blocks open.
class Replay {
 public:
  struct Event {
    size_t line;
    std::uint8_t word;
  };

  void Open(Event opener) {
    if (!std::exchange(wentOn_, false) || !GoesOn(opener.word))
      open_.push_back(Block{opener, false, {}});
  }

  void Close(Event closer) {
    wentOn_ = false;
    const std::uint8_t kind = KindOf(closer.word - kPairCount);
    const bool goesOn = GoesOn(closer.word);
    size_t at = open_.size();
    while (at > 0 && KindOf(open_[at - 1].opener.word) != kind &&
           kPairs[open_[at - 1].opener.word].rank <= kPairs[kind].rank)
      --at;
    if (at > 0 && KindOf(open_[at - 1].opener.word) == kind) {
      Closes(at - 1, goesOn);
    } else if (const size_t staticIf = InnermostStaticIf();
               kind == kIf && staticIf < open_.size()) {
      // A branch of a static if that opened blocks the code after the endif
      // closes (a method header in each branch, say).
      if (goesOn) {
        NextBranch(staticIf);
      } else {
        open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(staticIf));
      }
    } else if (!(open_.empty() ? macroRunOutside_ : open_.back().macroRun)) {
      // (A macro run since the innermost block began may have opened it.)
      findings_.push_back(
          {closer.line, std::string(NameOf(closer.word)) + " without " + kPairs[kind].opener});
    }
  }

  void MacroRun() { (open_.empty() ? macroRunOutside_ : open_.back().macroRun) = true; }

  std::vector<Finding> Findings() {
    for (const Block& block : open_) Unclosed(block);
    open_.clear();
    std::stable_sort(findings_.begin(), findings_.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    return std::move(findings_);
  }

 private:
  struct Block {
    Event opener;
    bool macroRun = false;  // a text macro was run inside it: it may have closed blocks
    // For a static if: blocks opened before it that its branch closes.
    std::vector<Block> closedBelow;
  };

  // The block at index match is closed by a closer, or goes on (else).
  void Closes(size_t match, bool goesOn) {
    const bool staticIf = open_[match].opener.word == kStaticIf;
    if (staticIf && goesOn) {
      NextBranch(match);
      return;
    }
    // Blocks left open inside it are reported, but a static if: this may
    // be its branch closing what was open before it.
    std::vector<Block> kept;
    for (size_t k = match + 1; k < open_.size(); ++k) {
      if (open_[k].opener.word == kStaticIf) {
        kept.push_back(std::move(open_[k]));
      } else {
        Unclosed(open_[k]);
      }
    }
    open_.resize(match + 1);
    if (goesOn) {
      wentOn_ = true;
    } else {
      Block closed = std::move(open_.back());
      open_.pop_back();
      if (!kept.empty()) kept.back().closedBelow.push_back(std::move(closed));
    }
    for (Block& block : kept) open_.push_back(std::move(block));
  }

  // An elseif or else of the static if at index: the branch begins where
  // the static if began.
  void NextBranch(size_t index) {
    Block staticIf = std::move(open_[index]);
    open_.resize(index);
    for (Block& block : staticIf.closedBelow) open_.push_back(std::move(block));
    staticIf.closedBelow.clear();
    open_.push_back(std::move(staticIf));
    wentOn_ = true;
  }

  size_t InnermostStaticIf() const {
    for (size_t k = open_.size(); k > 0; --k) {
      if (open_[k - 1].opener.word == kStaticIf) return k - 1;
    }
    return open_.size();
  }

  void Unclosed(const Block& block) {
    if (block.macroRun) return;
    findings_.push_back({block.opener.line, std::string(NameOf(block.opener.word)) + " without " +
                                                kPairs[block.opener.word].closer});
  }

  std::vector<Block> open_;
  std::vector<Finding> findings_;
  bool macroRunOutside_ = false;
  // An "else" that went on with an open "if": its opening half adds nothing.
  bool wentOn_ = false;
};

}  // namespace

std::vector<Finding> BlockTracker::Findings(const std::vector<Part>& parts) {
  Replay replay;
  bool inBody = false;
  for (const Part& part : parts) {
    for (const Event& event : part.tracker->events_) {
      if (event.word == kBodyBegins || event.word == kBodyEnds) {
        inBody = event.word == kBodyBegins;
        continue;
      }
      if (inBody || event.word == kUnknown) continue;
      const size_t line = event.line + part.lineOffset;
      if (event.word == kMacroRun) {
        replay.MacroRun();
      } else if (event.opens) {
        replay.Open({line, event.word});
      } else {
        replay.Close({line, event.word});
      }
    }
  }
  return replay.Findings();
}

}  // namespace kovrel
