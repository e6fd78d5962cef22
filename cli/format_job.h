#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec.h"
#include "kovrel/formatter.h"

namespace kovrel::cli {

enum class Eol { Keep, CrLf, Lf };

struct JobSettings {
  FormatOptions options;
  Eol eol = Eol::Keep;
  // Skip the comparison of code tokens before and after.
  bool fast = false;
  // The most parts a large file is cut into to format them side by side;
  // 0 for two per core.
  unsigned parts = 0;
};

// Bytes in pieces, one after the other: a large file is formatted in parts,
// and joining them would cost a copy of most of the output.
using Pieces = std::vector<std::string>;
std::string Joined(const Pieces& pieces);

struct Outcome {
  enum Kind { Unchanged, Changed, Failed } kind = Failed;
  Pieces output;        // the formatted bytes (Unchanged and Changed)
  std::string problem;  // what went wrong (Failed)
};

// Formats whole files, one after the other, with one engine state.
class FormatJob {
 public:
  FormatJob(const JobSettings& settings, Codec& codec);

  Outcome Format(std::string_view bytes);

  // Called with the formatted bytes, piece by piece, before the safety
  // check; a test seam.
  std::function<void(std::string&)> afterFormat;

 private:
  struct Result {
    bool encoded = false;
    std::optional<size_t> changedLine;  // where the safety check found a change
  };
  void FormatWhole(std::string_view bytes, const FileFacts& facts, TextView lineEnd,
                   std::string& output, Result& result);
  // A large UTF-8 file on several threads; false when it is not cut.
  bool FormatInParts(std::string_view bytes, const FileFacts& facts, TextView lineEnd,
                     Pieces& pieces, Result& result);

  JobSettings settings_;
  Codec& codec_;
  FormatterState state_;
};

}  // namespace kovrel::cli
