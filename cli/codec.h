#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"
#include "kovrel/text.h"

struct UConverter;

namespace kovrel::cli {

// Reads and writes an encoding other than UTF-8 through ICU's converters.
class Codec {
 public:
  // nullptr and an error for a name ICU does not know.
  static std::unique_ptr<Codec> Open(const std::string& name, Error& error);
  ~Codec();
  Codec(const Codec&) = delete;
  Codec& operator=(const Codec&) = delete;

  const std::string& Name() const { return name_; }

  // The text of a file; an error for bytes that are not valid in the
  // encoding, hold a NUL (the engine ends a text there), or would not be
  // written back byte for byte, as every line the engine leaves alone must.
  std::optional<Error> Decode(std::string_view bytes, Text& text);
  // False when a character has no form in the encoding.
  bool Encode(TextView text, std::string& bytes);

 private:
  Codec(UConverter* converter, std::string name) : converter_(converter), name_(std::move(name)) {}
  std::optional<Error> DecodeOnly(std::string_view bytes, Text& text);
  size_t ByteOffsetOf(std::string_view bytes, size_t unit);

  UConverter* converter_;
  std::string name_;
};

// Whether a name given with --encoding means UTF-8, which needs no
// converter.
bool IsUtf8Name(std::string name);

}  // namespace kovrel::cli
