#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace kovrel::cli {

// "UTF-16LE", "UTF-32BE", ...
const char* WideEncodingName(bool utf32, bool little);

// The byte order of UTF-16 or UTF-32 bytes and the byte-order mark they
// begin with (markLength bytes, 0 for none).
struct WideOrder {
  size_t markLength = 0;
  bool little = false;
};

// Reads a file's byte order as both codecs take it: a byte-order mark says
// what the file is, whatever it was named; a file without one is taken in
// the order its encoding's name gives (big-endian where the name gives
// none), and that is a claim checked against its bytes: ASCII read as
// UTF-16 would become one line of other characters. name is the encoding's
// name as given, for the messages.
std::optional<Error> ReadByteOrder(std::string_view bytes, bool utf32, bool namedLittle,
                                   const std::string& name, WideOrder& order);

}  // namespace kovrel::cli
