#pragma once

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

}  // namespace kovrel::cli
