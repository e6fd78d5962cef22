#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kovrel/formatter.h"

namespace kovrel::test {

std::string ToUtf8(TextView text);
Text FromUtf8(std::string_view utf8);

// The engine's entry on UTF-16 text, through WTF-8 both ways, as the
// window calls it.
struct TextResult {
  Text output;  // empty when change is set
  std::optional<CodeChange> change;
};
TextResult FormatText(TextView input, const RunSettings& settings, const FormatHooks& hooks = {});
// A result's output pieces in one.
std::string Joined(const FormatResult& result);

// The blanks that begin a line (from 1) once Format has indented that line
// alone, its spacing kept: what on-type formatting must answer. "?" where
// the output has no such line.
std::string IndentationFormatGives(std::string_view utf8, const RunSettings& settings, size_t line);

// Lines joined with LF, for readable failure messages.
std::string Show(const std::vector<Text>& lines);

// Formats lines as the window does and returns the output lines without the
// signature block.
std::vector<Text> FormatLines(const std::vector<Text>& lines, const FormatOptions& options = {});

// Formats one trimmed code line with the normaliser alone.
Text Normalise(TextView line, const FormatOptions& options = {});

}  // namespace kovrel::test
