#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "codec.h"
#include "kovrel/text.h"

namespace kovrel::cli {

// Strict UTF-8 (no overlong forms, surrogates or code points past U+10FFFF);
// a NUL is refused too, since the engine ends the text there.
std::optional<DecodeError> ValidateUtf8(std::string_view bytes);
std::optional<DecodeError> DecodeUtf8(std::string_view bytes, Text& out);
// Appends bytes that ValidateUtf8 accepted.
void AppendValidUtf8(std::string_view bytes, Text& out);

void AppendUtf8(TextView text, std::string& out);

// The position of the first CR or LF at or after pos, or the size.
size_t LineEnd(std::string_view bytes, size_t pos);
// Hands the lines of valid UTF-8 to line, decoded, one at a time: split at
// CR LF, lone CR and lone LF; a final line break makes no empty last line.
void ForEachUtf8Line(std::string_view bytes, const std::function<void(TextView)>& line);

}  // namespace kovrel::cli
