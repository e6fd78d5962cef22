#pragma once

#include <vector>

#include "kovrel/settings.h"
#include "kovrel/text.h"

namespace kovrel {

// Lines a pass holds back until a later line shows what becomes of them,
// kept in one buffer.
class HeldLines {
 public:
  bool empty() const { return ends_.empty(); }
  void Hold(TextView line, LineBreak brk) {
    text_.append(line);
    ends_.push_back({text_.size(), brk});
  }
  void Drop() {
    text_.clear();
    ends_.clear();
  }
  // Hands the held lines on in order and forgets them.
  template <class Emit>
  void Release(Emit&& emit) {
    size_t begin = 0;
    for (const auto& [end, brk] : ends_) {
      emit(TextView(text_).substr(begin, end - begin), brk);
      begin = end;
    }
    Drop();
  }

 private:
  struct End {
    size_t end;
    LineBreak brk;
  };
  Text text_;
  std::vector<End> ends_;
};

}  // namespace kovrel
