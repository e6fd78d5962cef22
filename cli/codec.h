#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kovrel/text.h"

namespace kovrel::cli {

struct DecodeError {
  std::string problem;  // e.g. "invalid UTF-8", "NUL character"
  size_t offset;        // byte offset of the first offending byte in the file
};

// Turns a file's bytes into lines of Text and back. UTF-8 keeps a byte-order
// mark; other encodings go through ICU's converters. A NUL is refused in
// every encoding, since the engine ends the text there.
class Codec {
 public:
  virtual ~Codec() = default;

  // UTF-8 for an empty name; nullptr and a message for an unknown one.
  static std::unique_ptr<Codec> Open(const std::string& name, std::string& error);

  virtual std::string Name() const = 0;

  // Splits the text at CR LF, lone CR and lone LF; firstLineEnd is set to the
  // first line break, CR LF when there is none.
  virtual std::optional<DecodeError> DecodeLines(std::string_view bytes, std::vector<Text>& lines,
                                                 Text& firstLineEnd);
  // Every line followed by lineEnd; the lines are emptied on the way so that
  // both are never held in full. False when a character has no form here.
  virtual bool EncodeLines(std::vector<Text>& lines, TextView lineEnd, std::string& bytes);
  // The comparison of code tokens between two byte texts in this encoding:
  // the 1-based line of `before` where they first differ, or nothing.
  virtual std::optional<size_t> FirstCodeChange(std::string_view before, std::string_view after);

 protected:
  virtual std::optional<DecodeError> Decode(std::string_view bytes, Text& text) = 0;
  virtual bool Encode(TextView text, std::string& bytes) = 0;
};

}  // namespace kovrel::cli
