#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec.h"
#include "kovrel/text.h"

namespace kovrel::cli {

// Strict UTF-8 (no overlong forms, surrogates or code points past U+10FFFF);
// a NUL is refused too, since the engine ends the text there.
std::optional<DecodeError> DecodeUtf8(std::string_view bytes, Text& out);

// The same, split into lines at CR LF, lone CR and lone LF (a final line
// break makes no empty last line); firstLineEnd is set to the first line
// break, CR LF when there is none.
std::optional<DecodeError> DecodeUtf8Lines(std::string_view bytes, std::vector<Text>& lines,
                                           Text& firstLineEnd);

void AppendUtf8(TextView text, std::string& out);

}  // namespace kovrel::cli
