#pragma once

#include <string>
#include <string_view>

#include "kovrel/text.h"
#include "kovrel/utf8.h"

namespace kovrel {

// Appends bytes that FindInvalidUtf8 accepted.
void AppendValidUtf8(std::string_view bytes, Text& out);
// Appends text as UTF-8; a lone surrogate becomes U+FFFD.
void AppendUtf8(TextView text, std::string& out);

// The position of the first CR or LF at or after pos, or the size.
size_t LineEnd(std::string_view bytes, size_t pos);

}  // namespace kovrel
