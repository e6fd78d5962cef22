#pragma once

#include <functional>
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

// What a first look at a file tells.
struct FileFacts {
  bool zinc = false;            // some line reads "//! zinc"
  Text firstLineEnd = u"\r\n";  // the first line break, CR LF when none
  size_t textBegin = 0;         // bytes before the text (a byte-order mark)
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

  // Checks the whole file and reads its facts; call before ForEachLine.
  virtual std::optional<DecodeError> Examine(std::string_view bytes, FileFacts& facts) = 0;
  // Hands the lines of the examined file to line, one at a time, split at
  // CR LF, lone CR and lone LF.
  virtual void ForEachLine(std::string_view bytes, const std::function<void(TextView)>& line) = 0;
  // Starts the output (a byte-order mark the input had).
  virtual void Begin(std::string& bytes) = 0;
  // Appends text; false when a character has no form in the encoding.
  virtual bool Append(TextView text, std::string& bytes) = 0;
  // The comparison of code tokens between two byte texts in this encoding:
  // the 1-based line of `before` where they first differ, or nothing.
  virtual std::optional<size_t> FirstCodeChange(std::string_view before,
                                                std::string_view after) = 0;
  // UTF-8 lets a file be cut at any line start and read from there on
  // (ForEachUtf8Line), and its code tokens compare on the bytes themselves
  // (cli::FirstCodeChange, cli::ComparePart).
  virtual bool IsUtf8() const { return false; }
};

}  // namespace kovrel::cli
