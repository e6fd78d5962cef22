#pragma once

#include <string_view>

#include "kovrel/utf8.h"

namespace kovrel {

// The position of the first CR or LF at or after pos, or the size.
size_t LineEnd(std::string_view bytes, size_t pos);

}  // namespace kovrel
