#pragma once

#include <string_view>

#include "kovrel/utf8.h"

namespace kovrel {

// Writes bytes that FindInvalidUtf8 accepted as UTF-16 into target, which
// has room for bytes.size() units, and returns how many it wrote.
size_t WidenValidUtf8(std::string_view bytes, char16_t* target);
// Writes text as UTF-8 into target, which has room for three bytes a unit,
// and returns how many it wrote; a lone surrogate becomes U+FFFD.
size_t EncodeUtf8(TextView text, char* target);
// The same, but a lone surrogate is written as its three bytes (WTF-8).
size_t EncodeWtf8(TextView text, char* target);

// The position of the first CR or LF at or after pos, or the size.
size_t LineEnd(std::string_view bytes, size_t pos);

}  // namespace kovrel
