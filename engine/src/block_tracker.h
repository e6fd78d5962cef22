#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "buffers.h"
#include "kovrel/formatter.h"

namespace kovrel {

// A block word's number in the tables of openers and closers (a word that is
// neither has one too): read once a line, for the tracker and the stack.
using BlockWord = std::uint8_t;
BlockWord OpenerWord(TextView opener);
BlockWord CloserWord(TextView closer);

// Follows the blocks the indenters open and close, to report what
// formatting cannot mend: a closer that closes nothing and a block never
// closed. It only records; the findings are worked out at the end, so that
// trackers that followed parts of a script side by side can be joined.
class BlockTracker {
 public:
  void SetLine(size_t line) { line_ = line; }
  size_t line() const { return line_; }
  // A block keyword (letter case aside) or a brace.
  void Open(TextView opener) { Open(OpenerWord(opener)); }
  void Close(TextView closer) { Close(CloserWord(closer)); }
  void Open(BlockWord opener) { events_.push_back({line_, opener, true}); }
  void Close(BlockWord closer) { events_.push_back({line_, closer, false}); }
  // A text macro's body begins or ends (its blocks are fragments, left out
  // of the findings), or a text macro is run (it may open or close blocks of
  // its own).
  void MacroBodyBegins() { events_.push_back({line_, kBodyBegins, false}); }
  void MacroBodyEnds() { events_.push_back({line_, kBodyEnds, false}); }
  void MacroRun() { events_.push_back({line_, kMacroRun, false}); }

  // Room for the blocks of a script of this many bytes, taken as it is used.
  void Reserve(size_t bytes);

  // Closers that close nothing and blocks left open, sorted by line.
  std::vector<Finding> Findings() const { return Findings({{this, 0}}); }

  // A tracker that followed a part of a script, whose lines come after
  // lineOffset lines of the script.
  struct Part {
    const BlockTracker* tracker;
    size_t lineOffset;
  };
  // The findings of trackers that followed a script's parts in order.
  static std::vector<Finding> Findings(const std::vector<Part>& parts);

 private:
  struct Event {
    size_t line;  // from 1, counted from the start of what the tracker saw
    std::uint8_t word;
    bool opens;
  };
  static const std::uint8_t kBodyBegins;
  static const std::uint8_t kBodyEnds;
  static const std::uint8_t kMacroRun;

  size_t line_ = 0;
  LargeArray<Event> events_;
};

// The blocks open at a point of a script, paired as the compiler pairs them:
// a closer closes the nearest open block of its kind, passing over blocks of
// lower or equal rank left open inside it ("endfunction" closes a function
// whose "if" was never closed, an "endif" never closes the "if" of another
// function). The indenters take their levels from it: a line inside n open
// blocks stands at level n.
class BlockStack {
 public:
  BlockStack();
  ~BlockStack();
  BlockStack(const BlockStack&);
  BlockStack& operator=(const BlockStack&);

  // A block word, lower case ("if", "static if", "library", "{").
  void Open(TextView opener, size_t line = 0);
  // A closer ("endif", "else", "}"); returns the level its line stands at:
  // that of the block it closes or goes on with, or, when it closes none,
  // the level as it was (the closer changes nothing but a finding).
  size_t Close(TextView closer, size_t line = 0);
  // The same for a word read already.
  void OpenWord(BlockWord opener, size_t line = 0) { Open(line, opener); }
  size_t CloseWord(BlockWord closer, size_t line = 0) { return Close(line, closer); }
  // Whether the last closer closed (or went on with) the nearest block of
  // its kind without looking further: one that closed nothing, or a static
  // if's branch from below, would have met the blocks of any text before.
  bool ClosedOwn() const { return closedOwn_; }
  // A text macro was run here: it may have opened or closed blocks.
  void MacroRun();
  // Every code line asks: kept here rather than asked of the replay.
  size_t depth() const { return depth_; }
  // How many of the blocks below level are libraries or scopes open one
  // inside the other from the outermost block on.
  size_t LibrariesBelow(size_t level) const { return std::min(level, libraries_); }
  // Closers that closed nothing and the blocks still open, sorted by line.
  std::vector<Finding> Findings();

  // Called as a block leaves the stack: the line of its opener, its word
  // ("if", "static if", "function", "{", ...) and the line that ended it (its
  // closer, or the closer of a block around it). A branch of a static if
  // may bring a block back; it is reported again when it leaves again.
  using Closed = std::function<void(size_t openerLine, const char* opener, size_t line)>;
  void OnClosed(Closed closed);
  // Every block still open leaves at line (the end of a text).
  void CloseAll(size_t line);

 private:
  friend class BlockTracker;
  void Open(size_t line, std::uint8_t word);
  size_t Close(size_t line, std::uint8_t word);
  class Replay;
  std::unique_ptr<Replay> replay_;
  size_t depth_ = 0;
  size_t libraries_ = 0;
  bool closedOwn_ = true;
};

}  // namespace kovrel
