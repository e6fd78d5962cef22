#pragma once

#include <QString>
#include <algorithm>

#include "kovrel/text.h"

namespace kovrel {

inline QString ToQString(TextView text) {
  QString copy(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
  std::copy(text.begin(), text.end(), reinterpret_cast<char16_t*>(copy.data()));
  return copy;
}

inline Text FromQString(const QString& text) {
  const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
  return Text(units, static_cast<size_t>(text.size()));
}

}  // namespace kovrel
