#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "buffers.h"
#include "kovrel/text.h"

namespace kovrel {

// What an indenter reports for a line it did not indent by level (blank,
// comment, or begun inside a string or a block comment).
constexpr std::int32_t kUnleveled = INT32_MIN;

// Writes body behind level copies of unit (none at level 0 or below) into out
// and returns it; returns line itself when it already reads so, so that
// formatting a formatted script copies nothing.
inline TextView Indented(TextView unit, std::int32_t level, TextView body, TextView line,
                         UnitBuffer<char16_t>& out) {
  const size_t width = unit.size();
  const size_t indent = width * static_cast<size_t>(std::max(level, 0));
  // Compared as bytes: the units' own comparison goes one unit at a time.
  bool same = line.size() == indent + body.size() &&
              (body.empty() ||
               std::memcmp(line.data() + indent, body.data(), body.size() * sizeof(char16_t)) == 0);
  for (size_t at = 0; same && at < indent; at += width) same = line.substr(at, width) == unit;
  if (same) return line;
  char16_t* room = out.Room(indent + body.size());
  for (size_t at = 0; at < indent; at += width) std::copy(unit.begin(), unit.end(), room + at);
  std::copy(body.begin(), body.end(), room + indent);
  return TextView(room, indent + body.size());
}

}  // namespace kovrel
