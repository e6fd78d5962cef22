#pragma once

#include <string>
#include <vector>

#include "kovrel/formatter.h"

namespace kovrel::test {

std::string ToUtf8(TextView text);
Text FromUtf8(std::string_view utf8);

// Lines joined with LF, for readable failure messages.
std::string Show(const std::vector<Text>& lines);

// Formats lines as the window does and returns the output lines without the
// signature block.
std::vector<Text> FormatLines(const std::vector<Text>& lines, const FormatOptions& options = {});

// Formats one trimmed code line with the normaliser alone.
Text Normalise(TextView line, const FormatOptions& options = {});

}  // namespace kovrel::test
