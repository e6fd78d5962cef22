#pragma once

#include <vector>

#include "kovrel/text.h"

namespace kovrel {

// An ordered list of Texts. Indexes are 0-based; callers never pass one
// outside 0 .. Count() - 1 (Insert also takes Count()).
class LineList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  const Text& Get(int i) const { return items_[static_cast<size_t>(i)]; }
  void Put(int i, Text text) { items_[static_cast<size_t>(i)] = std::move(text); }
  void Insert(int i, Text text);
  void Delete(int i);
  void Add(Text text) { items_.push_back(std::move(text)); }
  void Clear() { items_.clear(); }
  // First line equal to text without regard to letter case, or -1.
  int IndexOf(TextView text) const;
  // Replaces the whole content by the lines of text: CR LF, a lone CR and a
  // lone LF each end a line, and a NUL ends the text.
  void SplitLines(TextView text);
  // Every line followed by CR LF.
  Text JoinLines() const;

  // Direct access for the passes that rebuild the whole list in one go.
  std::vector<Text>& Items() { return items_; }
  const std::vector<Text>& Items() const { return items_; }

 private:
  std::vector<Text> items_;
};

// Kept in ascending order ignoring letter case; a Text equal to one already
// held (ignoring case) is not added.
class SortedLineList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  const Text& Get(int i) const { return items_[static_cast<size_t>(i)]; }
  void Add(Text text);
  void Clear() { items_.clear(); }
  int IndexOf(TextView text) const;

 private:
  std::vector<Text> items_;
};

}  // namespace kovrel
