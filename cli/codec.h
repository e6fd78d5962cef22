#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kovrel/text.h"

namespace kovrel::cli {

struct DecodeError {
  std::string problem;  // e.g. "invalid UTF-8", "NUL character"
  size_t offset;        // byte offset of the first offending byte in the file
};

// Turns a file's bytes into Text and back. UTF-8 keeps a byte-order mark;
// other encodings go through ICU's converters. A NUL is refused in every
// encoding, since the engine ends the text there.
class Codec {
 public:
  virtual ~Codec() = default;

  // UTF-8 for an empty name; nullptr and a message for an unknown one.
  static std::unique_ptr<Codec> Open(const std::string& name, std::string& error);

  virtual std::optional<DecodeError> Decode(std::string_view bytes, Text& text) = 0;
  // The bytes of text; false when a character has no form in the encoding.
  virtual bool Encode(TextView text, std::string& bytes) = 0;
  virtual std::string Name() const = 0;
  // Whether decoding and encoding again always gives the same bytes.
  virtual bool AlwaysRoundTrips() const = 0;

  // What Decode found in front of the text (a UTF-8 byte-order mark) and
  // Encode puts back.
  std::string prefix;
};

}  // namespace kovrel::cli
