#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "kovrel/text.h"

namespace kovrel {

struct Utf8Problem {
  const char* what;  // "invalid UTF-8" or "NUL character"
  size_t offset;     // of the first offending byte
};

// Strict UTF-8 (no overlong forms, surrogates or code points past U+10FFFF);
// a NUL is refused too, since the engine ends a text there.
std::optional<Utf8Problem> FindInvalidUtf8(std::string_view bytes);
// As FindInvalidUtf8, but a surrogate written as its three bytes (WTF-8,
// text from UTF-16 with an unpaired surrogate) passes.
std::optional<Utf8Problem> FindInvalidWtf8(std::string_view bytes);

// Appends bytes that FindInvalidUtf8 accepted, or WTF-8 (below), as UTF-16.
void AppendValidUtf8(std::string_view bytes, Text& out);
// Appends text as UTF-8; a lone surrogate becomes U+FFFD.
void AppendUtf8(TextView text, std::string& out);
// Appends text as WTF-8: UTF-8, but a lone surrogate is written as its three
// bytes, so that text of any units comes back as it was.
void AppendWtf8(TextView text, std::string& out);

}  // namespace kovrel
