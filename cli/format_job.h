#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec.h"
#include "error.h"
#include "file_settings.h"
#include "kovrel/formatter.h"

namespace kovrel::cli {

struct JobSettings {
  FormatOptions options;
  // Where nothing names them, what each file's own code says
  // (LanguageOfCode, IndentUnitOfCode).
  std::optional<Language> language = Language::Jass;
  Style style = ClassicStyle();
  Eol eol = Eol::Keep;
  std::optional<std::u16string> indentUnit = u"    ";
  bool signature = true;
  // Only these lines are formatted, when there are any.
  std::vector<LineRange> lines;
  // Give UTF-8 output a byte-order mark where the input has none.
  bool byteOrderMark = false;
  // Where the encoding was named (FILE:LINE of a settings file), for a
  // message about bytes that are not in it; empty for the command line.
  std::string encodingFrom;
  // Skip the check that code, strings and comments stay the same.
  bool fast = false;
  // The most parts a large file is cut into to format them side by side;
  // 0 for two per core.
  unsigned parts = 0;
  bool operator==(const JobSettings&) const = default;
};

// The settings of a run over text: where the job names no language or
// indentation, what the text's code says.
RunSettings RunSettingsOf(const JobSettings& job, std::string_view text);

// Bytes in pieces, one after the other: a large file is formatted in parts,
// and joining them would cost a copy of most of the output.
using Pieces = std::vector<std::string>;
std::string Joined(const Pieces& pieces);

struct Outcome {
  enum Kind { Unchanged, Changed, Failed } kind = Failed;
  Pieces output;  // the formatted bytes (Unchanged and Changed)
  Error error;    // what went wrong (Failed)
  // What formatting cannot mend (a block never closed, ...), whatever the kind.
  std::vector<Finding> findings;
  // What the file's own code said where no setting did.
  std::optional<Language> languageOfCode;
  std::optional<std::u16string> indentOfCode;
};

// How a file was read where no setting said: "read as Zinc by its code;
// indented by a tab, as its code is", or empty.
std::string TakenFromCode(const Outcome& outcome);

// Formats whole files' bytes, one after the other: UTF-8 (a byte-order mark
// is kept), or the encoding of codec when one is given.
class FormatJob {
 public:
  FormatJob(const JobSettings& settings, Codec* codec) : settings_(settings), codec_(codec) {}

  Outcome Format(std::string_view bytes);
  // What Format gives for bytes, made from the outcome of a run over the
  // same bytes with the same settings but for the check (fast): checked
  // now as Format checks, and refused as Format refuses. (For a job
  // without a codec; one with a codec formats the bytes again.)
  Outcome Checked(std::string_view bytes, Outcome unchecked);
  // Only these lines are formatted from now on (all where empty).
  void SetLines(std::vector<LineRange> lines) { settings_.lines = std::move(lines); }

  // Called with the formatted UTF-8 bytes, piece by piece, before the
  // safety check; a test seam.
  std::function<void(std::string&)> afterFormat;

 private:
  Outcome FormatUtf8Bytes(std::string_view bytes);
  Outcome FormatEncoded(std::string_view bytes);
  // The settings for text, and in outcome what its code said.
  RunSettings Settings(std::string_view text, Outcome& outcome) const;

  JobSettings settings_;
  Codec* codec_;
};

}  // namespace kovrel::cli
