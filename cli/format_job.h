#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "codec.h"
#include "kovrel/formatter.h"

namespace kovrel::cli {

enum class Eol { Keep, CrLf, Lf };

struct JobSettings {
  FormatOptions options;
  Eol eol = Eol::Keep;
  // Skip the comparison of code tokens before and after.
  bool fast = false;
};

struct Outcome {
  enum Kind { Unchanged, Changed, Failed } kind = Failed;
  std::string output;   // the formatted bytes (Unchanged and Changed)
  std::string problem;  // what went wrong (Failed)
};

// Formats whole files, one after the other, with one engine state.
class FormatJob {
 public:
  FormatJob(const JobSettings& settings, Codec& codec);

  Outcome Format(std::string_view bytes);

  // Called with the formatted bytes before the safety check; a test seam.
  std::function<void(std::string&)> afterFormat;

 private:
  JobSettings settings_;
  Codec& codec_;
  FormatterState state_;
};

}  // namespace kovrel::cli
