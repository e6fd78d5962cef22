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
constexpr int kLibraryRank = 3;
constexpr std::uint8_t kIf = 0;
constexpr std::uint8_t kStaticIf = kPairCount - 3;
constexpr std::uint8_t kElse = kPairCount - 2;
constexpr std::uint8_t kElseIf = kPairCount - 1;
// Words are numbered openers first, then closers, then the rest.
constexpr std::uint8_t kUnknown = 2 * kPairCount;

// Block words are lower case, as the compiler reads them.
bool Matches(TextView word, const char* name) {
  size_t i = 0;
  for (; name[i] != '\0'; ++i) {
    if (i == word.size() || word[i] != static_cast<char16_t>(name[i])) return false;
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

std::uint8_t OpenerIndex(TextView word) {
  for (std::uint8_t k = 0; k < kPairCount; ++k) {
    if (Matches(word, kPairs[k].opener)) return k;
  }
  return kUnknown;
}

std::uint8_t CloserIndex(TextView word) {
  for (std::uint8_t k = 0; k < kElse; ++k) {
    if (Matches(word, kPairs[k].closer)) return kPairCount + k;
  }
  if (Matches(word, "else")) return kPairCount + kElse;
  if (Matches(word, "elseif")) return kPairCount + kElseIf;
  return kUnknown;
}

}  // namespace

// The preprocessor's lines, numbered past the words.
const std::uint8_t BlockTracker::kBodyBegins = kUnknown + 1;
const std::uint8_t BlockTracker::kBodyEnds = kUnknown + 2;
const std::uint8_t BlockTracker::kMacroRun = kUnknown + 3;

BlockWord OpenerWord(TextView opener) { return OpenerIndex(opener); }
BlockWord CloserWord(TextView closer) { return CloserIndex(closer); }

void BlockTracker::Reserve(size_t bytes) {
  // Room for a block line every 16 bytes: pages never written cost nothing,
  // while growing would copy the events and fault in fresh pages.
  events_.reserve(bytes / 16 + 64);
}

// Goes through the events as they came, keeping the blocks open.
class BlockStack::Replay {
 public:
  struct Event {
    size_t line;
    std::uint8_t word;
  };

  void Open(Event opener) {
    if (!std::exchange(wentOn_, false) || !GoesOn(opener.word))
      open_.push_back(Block{opener, false, {}});
  }

  // Returns the level of the closer's line.
  size_t Close(Event closer) {
    wentOn_ = false;
    matched_ = false;
    const std::uint8_t kind = KindOf(closer.word - kPairCount);
    const bool goesOn = GoesOn(closer.word);
    size_t at = open_.size();
    while (at > 0 && KindOf(open_[at - 1].opener.word) != kind &&
           kPairs[open_[at - 1].opener.word].rank <= kPairs[kind].rank)
      --at;
    if (at > 0 && KindOf(open_[at - 1].opener.word) == kind) {
      matched_ = true;
      return Closes(at - 1, goesOn, closer.line);
    }
    if (const size_t staticIf = InnermostStaticIf(); kind == kIf && staticIf < open_.size()) {
      // A branch of a static if that opened blocks the code after the endif
      // closes (a method header in each branch, say).
      if (goesOn) return NextBranch(staticIf, closer.line);
      Left(open_[staticIf], closer.line);
      open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(staticIf));
      return staticIf;
    }
    if (!(open_.empty() ? macroRunOutside_ : open_.back().macroRun)) {
      // (A macro run since the innermost block began may have opened it.)
      findings_.push_back(
          {closer.line, std::string(NameOf(closer.word)) + " without " + kPairs[kind].opener});
    }
    return open_.size();
  }

  size_t depth() const { return open_.size(); }
  bool matched() const { return matched_; }

  // The run of libraries and scopes from the outermost block on, at least
  // as long as known before (amortised: only a block pushed extends it).
  size_t Libraries(size_t known) const {
    known = std::min(known, open_.size());
    while (known < open_.size() && kPairs[open_[known].opener.word].rank == kLibraryRank) ++known;
    return known;
  }

  void MacroRun() { (open_.empty() ? macroRunOutside_ : open_.back().macroRun) = true; }

  void OnClosed(Closed closed) { closed_ = std::move(closed); }
  void CloseAll(size_t line) {
    for (const Block& block : open_) Left(block, line);
  }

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

  // The block at index match is closed by a closer at line, or goes on
  // (else).
  size_t Closes(size_t match, bool goesOn, size_t line) {
    const bool staticIf = open_[match].opener.word == kStaticIf;
    if (staticIf && goesOn) return NextBranch(match, line);
    // Blocks left open inside it are reported, but a static if: this may
    // be its branch closing what was open before it.
    std::vector<Block> kept;
    for (size_t k = match + 1; k < open_.size(); ++k) {
      if (open_[k].opener.word == kStaticIf) {
        kept.push_back(std::move(open_[k]));
      } else {
        Unclosed(open_[k]);
        Left(open_[k], line);
      }
    }
    open_.resize(match + 1);
    if (goesOn) {
      wentOn_ = true;
    } else {
      Left(open_.back(), line);
      Block closed = std::move(open_.back());
      open_.pop_back();
      if (!kept.empty()) kept.back().closedBelow.push_back(std::move(closed));
    }
    for (Block& block : kept) open_.push_back(std::move(block));
    return match;
  }

  // An elseif or else of the static if at index, at line: the branch begins
  // where the static if began. Returns the static if's level.
  size_t NextBranch(size_t index, size_t line) {
    // What the branch before opened ends with it.
    for (size_t k = index + 1; k < open_.size(); ++k) Left(open_[k], line);
    Block staticIf = std::move(open_[index]);
    open_.resize(index);
    for (Block& block : staticIf.closedBelow) open_.push_back(std::move(block));
    staticIf.closedBelow.clear();
    open_.push_back(std::move(staticIf));
    wentOn_ = true;
    return open_.size() - 1;
  }

  size_t InnermostStaticIf() const {
    for (size_t k = open_.size(); k > 0; --k) {
      if (open_[k - 1].opener.word == kStaticIf) return k - 1;
    }
    return open_.size();
  }

  void Left(const Block& block, size_t line) {
    if (closed_) closed_(block.opener.line, NameOf(block.opener.word), line);
  }

  void Unclosed(const Block& block) {
    if (block.macroRun) return;
    findings_.push_back({block.opener.line, std::string(NameOf(block.opener.word)) + " without " +
                                                kPairs[block.opener.word].closer});
  }

  std::vector<Block> open_;
  std::vector<Finding> findings_;
  bool macroRunOutside_ = false;
  Closed closed_;
  // An "else" that went on with an open "if": its opening half adds nothing.
  bool wentOn_ = false;
  // The last closer closed, or went on with, the nearest block of its kind.
  bool matched_ = true;
};

BlockStack::BlockStack() : replay_(std::make_unique<Replay>()) {}
BlockStack::~BlockStack() = default;
BlockStack::BlockStack(const BlockStack& other)
    : replay_(std::make_unique<Replay>(*other.replay_)),
      depth_(other.depth_),
      libraries_(other.libraries_) {}
BlockStack& BlockStack::operator=(const BlockStack& other) {
  *replay_ = *other.replay_;
  depth_ = other.depth_;
  libraries_ = other.libraries_;
  return *this;
}

void BlockStack::Open(TextView opener, size_t line) { Open(line, OpenerIndex(opener)); }
size_t BlockStack::Close(TextView closer, size_t line) { return Close(line, CloserIndex(closer)); }
void BlockStack::Open(size_t line, std::uint8_t word) {
  if (word != kUnknown) replay_->Open({line, word});
  depth_ = replay_->depth();
  libraries_ = replay_->Libraries(libraries_);
}
size_t BlockStack::Close(size_t line, std::uint8_t word) {
  closedOwn_ = true;
  if (word == kUnknown) return replay_->depth();
  const size_t level = replay_->Close({line, word});
  closedOwn_ = replay_->matched();
  depth_ = replay_->depth();
  libraries_ = replay_->Libraries(libraries_);
  return level;
}
void BlockStack::MacroRun() { replay_->MacroRun(); }
void BlockStack::OnClosed(Closed closed) { replay_->OnClosed(std::move(closed)); }
void BlockStack::CloseAll(size_t line) { replay_->CloseAll(line); }
std::vector<Finding> BlockStack::Findings() { return replay_->Findings(); }

std::vector<Finding> BlockTracker::Findings(const std::vector<Part>& parts) {
  BlockStack replay;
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
        replay.Open(line, event.word);
      } else {
        replay.Close(line, event.word);
      }
    }
  }
  return replay.Findings();
}

}  // namespace kovrel
