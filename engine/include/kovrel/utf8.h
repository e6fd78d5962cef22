#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace kovrel {

struct Utf8Problem {
  const char* what;  // "invalid UTF-8" or "NUL character"
  size_t offset;     // of the first offending byte
};

// Strict UTF-8 (no overlong forms, surrogates or code points past U+10FFFF);
// a NUL is refused too, since the engine ends a text there.
std::optional<Utf8Problem> FindInvalidUtf8(std::string_view bytes);

}  // namespace kovrel
