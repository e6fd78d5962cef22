#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "kovrel/text.h"

namespace kovrel {

// What was worked out for the last few lines, found by a line's text:
// alignment reads each line as itself and as the neighbour of the lines
// next to it. The entry used least recently gives way to a new line, so a
// caller may hold up to N - 1 entries while it looks up one more.
template <class Value, size_t N>
class RecentLines {
 public:
  // The entry for text, and whether it held text already; a new entry's
  // value is an old line's, for the caller to fill anew.
  std::pair<Value*, bool> Find(TextView text) {
    ++clock_;
    Entry* oldest = &entries_[0];
    for (Entry& entry : entries_) {
      if (entry.used != 0 && SameUnits(entry.text, text)) {
        entry.used = clock_;
        return {&entry.value, true};
      }
      if (entry.used < oldest->used) oldest = &entry;
    }
    oldest->text.assign(text);
    oldest->used = clock_;
    return {&oldest->value, false};
  }

 private:
  struct Entry {
    Text text;
    size_t used = 0;  // when last found; 0 for never
    Value value;
  };
  std::array<Entry, N> entries_;
  size_t clock_ = 0;
};

}  // namespace kovrel
