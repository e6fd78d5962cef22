#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

#if !defined(_WIN32)
struct UConverter;
#endif

namespace kovrel::cli {

// Reads and writes an encoding other than UTF-8 through ICU's converters
// (on Windows: the system's code pages, and UTF-16 and UTF-32 of our own),
// converting to and from the UTF-8 the engine formats. Two kinds are taken:
// - encodings that keep the bytes of ASCII (windows-1252, gbk, big5,
//   shift_jis, euc-kr, cp949, ...): a 0x5C byte that stands for a character
//   of its own is a backslash to JASS, whatever the encoding shows it as (₩
//   in cp949, ¥ in some Japanese tables), so it is read as one and written
//   back as the same byte;
// - UTF-16 and UTF-32, either byte order, a byte-order mark kept.
// Others (EBCDIC, UTF-7, the ISO-2022 family, ...) are refused: their bytes
// cannot be checked as JASS reads them.
class Codec {
 public:
  // nullptr and an error for a name ICU does not know or an encoding that
  // is refused.
  static std::unique_ptr<Codec> Open(const std::string& name, Error& error);
  ~Codec();
  Codec(const Codec&) = delete;
  Codec& operator=(const Codec&) = delete;

  const std::string& Name() const { return name_; }
  // Whether every byte below 0x80 means its ASCII character wherever it
  // stands, so that the check can compare the bytes themselves.
  bool KeepsAscii() const { return !wide_; }

  // The UTF-8 form of a file's bytes, and the byte-order mark it began with
  // (kept apart). An error for bytes that are not valid in the encoding,
  // hold a NUL (the engine ends a text there), or would not be written back
  // byte for byte, as every line the engine leaves alone must.
  std::optional<Error> ToUtf8(std::string_view bytes, std::string& utf8, std::string& mark);
  // The bytes of UTF-8 text, one piece after the other, each piece freed
  // once it is written; false when a character has no form in the encoding.
  bool FromUtf8(std::vector<std::string>& pieces, std::string& bytes);

 private:
#if defined(_WIN32)
  Codec(std::string name, unsigned codePage);
  // UTF-16 or UTF-32 bytes (after any byte-order mark, which took offset
  // bytes) to UTF-8 in the byte order little_ tells.
  std::optional<Error> DecodeWide(std::string_view bytes, size_t offset, std::string& utf8);

  std::string name_;
  unsigned codePage_;  // 0 for UTF-16 and UTF-32
  unsigned maxCharSize_ = 1;
  bool little_ = false;  // UTF-16 or UTF-32: the file's byte order
#else
  Codec(std::string name, UConverter* converter);
  // Encodes UTF-8 text, handing the bytes to sink(std::string_view) a
  // slice at a time.
  template <class Sink>
  bool Encode(std::string_view utf8, Sink&& sink);

  std::string name_;
  UConverter* converter_;  // for UTF-16 and UTF-32: in the file's byte order
#endif
  bool wide_;  // UTF-16 or UTF-32
  bool utf32_;
  bool eitherOrder_;  // named without a byte order: the file's mark tells
};

// Whether a name given with --encoding means UTF-8, which needs no
// converter.
bool IsUtf8Name(std::string name);

}  // namespace kovrel::cli
