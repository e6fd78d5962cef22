#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "buffers.h"
#include "kovrel/formatter.h"

namespace kovrel {

// Follows the blocks the indenters open and close, to report what
// formatting cannot mend: a closer that closes nothing and a block never
// closed. It only records; the findings are worked out at the end, so that
// trackers that followed parts of a script side by side can be joined.
class BlockTracker {
 public:
  void SetLine(size_t line) { line_ = line; }
  // A block keyword (letter case aside) or a brace.
  void Open(TextView opener) { events_.push_back({line_, OpenerIndex(opener), true}); }
  void Close(TextView closer) { events_.push_back({line_, CloserIndex(closer), false}); }
  // A code line (not one inside a string or comment): the vJass
  // preprocessor's lines that make the blocks uncertain are noted.
  void Directive(TextView line);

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
  static std::uint8_t OpenerIndex(TextView word);
  static std::uint8_t CloserIndex(TextView word);

  size_t line_ = 0;
  std::vector<Event, HugePageAllocator<Event>> events_;
};

}  // namespace kovrel
