#pragma once

// For an editor's on-type formatting: the indentation of the line being
// typed, worked out from the nearest place before it where formatting can
// take up a script again, so that typing near the end of a map script does
// not format all of it at every key.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kovrel/settings.h"

namespace kovrel {

class TypedLines {
 public:
  // settings: the run's, as Format would take them for the whole text;
  // only the line asked about is formatted, and its spacing left alone.
  explicit TypedLines(const RunSettings& settings);
  ~TypedLines();
  TypedLines(TypedLines&&) noexcept;
  TypedLines& operator=(TypedLines&&) noexcept;

  // The text changed from this byte offset on: what was learnt about the
  // lines from there is forgotten.
  void Changed(size_t offset);

  // The blanks (UTF-8) that begin the line holding offset once Format has
  // indented it with the settings (the line alone formatted, its spacing
  // kept); nothing where the bytes up to that line are not UTF-8. The
  // answer is Format's: the same text and settings give the same blanks.
  std::optional<std::string> IndentationAt(std::string_view utf8, size_t offset);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kovrel
