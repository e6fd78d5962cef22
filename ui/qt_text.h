#pragma once

#include <QString>
#include <algorithm>

#include "kovrel/huge_pages.h"
#include "kovrel/text.h"

namespace kovrel {

// A script's copies go into fresh memory on a window's first run: large
// ones are advised onto huge pages before they are written.
inline QString ToQString(TextView text) {
  QString copy(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
  AdviseHugePages(copy.data(), text.size() * sizeof(char16_t));
  std::copy(text.begin(), text.end(), reinterpret_cast<char16_t*>(copy.data()));
  return copy;
}

inline Text FromQString(const QString& text) {
  const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
  Text copy;
  copy.reserve(static_cast<size_t>(text.size()));
  AdviseHugePages(copy.data(), copy.capacity() * sizeof(char16_t));
  copy.assign(units, static_cast<size_t>(text.size()));
  return copy;
}

}  // namespace kovrel
