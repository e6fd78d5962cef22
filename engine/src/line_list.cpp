#include "kovrel/line_list.h"

#include <algorithm>

namespace kovrel {

void LineList::Insert(int i, Text text) { items_.insert(items_.begin() + i, std::move(text)); }

void LineList::Delete(int i) { items_.erase(items_.begin() + i); }

int LineList::IndexOf(TextView text) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].size() == text.size() && EqualsIgnoreCase(items_[i], text))
      return static_cast<int>(i);
  }
  return -1;
}

void LineList::SplitLines(TextView text) {
  items_.clear();
  size_t pos = 0;
  while (pos < text.size() && text[pos] != u'\0') {
    size_t end = pos;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n' && text[end] != u'\0') {
      ++end;
    }
    items_.emplace_back(text.substr(pos, end - pos));
    pos = end;
    if (pos < text.size() && text[pos] == u'\r') ++pos;
    if (pos < text.size() && text[pos] == u'\n') ++pos;
  }
}

Text LineList::JoinLines() const {
  size_t size = 0;
  for (const Text& line : items_) size += line.size() + 2;
  Text result;
  result.reserve(size);
  for (const Text& line : items_) {
    result.append(line);
    result.append(u"\r\n");
  }
  return result;
}

void SortedLineList::Add(Text text) {
  auto less = [](const Text& a, const Text& b) { return CompareIgnoreCase(a, b) < 0; };
  auto at = std::lower_bound(items_.begin(), items_.end(), text, less);
  if (at != items_.end() && CompareIgnoreCase(*at, text) == 0) return;
  items_.insert(at, std::move(text));
}

int SortedLineList::IndexOf(TextView text) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (EqualsIgnoreCase(items_[i], text)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace kovrel
