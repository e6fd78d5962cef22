#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kovrel/text.h"

namespace kovrel::cli {

struct DecodeError {
  std::string problem;  // "invalid UTF-8", "NUL character"
  size_t offset;        // byte offset of the first offending byte
};

// Strict UTF-8 (no overlong forms, surrogates or code points past U+10FFFF);
// a NUL is refused too, since the engine ends the text there.
std::optional<DecodeError> DecodeUtf8(std::string_view bytes, Text& out);

void AppendUtf8(TextView text, std::string& out);

}  // namespace kovrel::cli
