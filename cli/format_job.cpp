#include "format_job.h"

#include <algorithm>
#include <optional>

#include "kovrel/script_traits.h"
#include "kovrel/utf8.h"

namespace kovrel::cli {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool SameBytes(const Pieces& pieces, std::string_view bytes) {
  for (const std::string& piece : pieces) {
    if (!bytes.starts_with(piece)) return false;
    bytes.remove_prefix(piece.size());
  }
  return bytes.empty();
}

// Where CR line ends would end a "//" comment early: a lone CR inside one,
// which JASS reads as comment text only beside LFs. Nothing where none is.
std::optional<Error> CrEndsAComment(std::string_view utf8, const RunSettings& settings) {
  if (settings.lineEnd != LineBreak::Cr || !settings.lines.empty()) return std::nullopt;
  const size_t line = LineOfCrInComment(utf8);
  if (line == 0) return std::nullopt;
  return Error{"line " + std::to_string(line) +
               " holds a \"//\" comment with a CR in it, which JASS reads as comment text "
               "only where lines end in LF; with CR line ends (end_of_line = cr) it would end "
               "the comment, so nothing was written"};
}

Error TooLarge() {
  return {"formatting would make it more than 16 times its size: its blocks are nested "
          "hundreds deep, or opened and never closed, so nothing was written"};
}

Error Refusal(const CodeChange& change) {
  std::string address;
  for (const char16_t* unit = SiteAddress; *unit != 0; ++unit)
    address.push_back(*unit < 0x80 ? static_cast<char>(*unit) : '?');
  return {std::string("formatting would change ") + Describe(change.kind) + " at line " +
          std::to_string(change.line) +
          ", so nothing was written; this is a bug in Kovrel, please report it at " + address};
}

// "line L, column C (byte offset B)": lines end at CR LF, a lone CR or a
// lone LF; in UTF-8 a column counts characters, in other encodings bytes.
std::string Where(std::string_view bytes, size_t offset, bool utf8) {
  offset = std::min(offset, bytes.size());
  size_t line = 1;
  size_t begin = 0;
  if (utf8) {
    // Lines as JASS reads them, as the warnings count them: a lone CR in a
    // "//" comment of a text with LFs ends no line.
    const LineIndex lines(bytes);
    line = lines.LineAt(offset);
    begin = lines.Start(line);
  } else {
    const EditorPlace place = EditorPlaceOf(bytes, offset);
    line = place.line + 1;
    begin = place.start;
  }
  size_t column = 1;
  for (size_t i = begin; i < offset; ++i) {
    if (!utf8 || (static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) ++column;
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + " (byte offset " +
         std::to_string(offset) + ")";
}

}  // namespace

std::string TakenFromCode(const Outcome& outcome) {
  std::string taken;
  if (outcome.languageOfCode == Language::Zinc) taken = "read as Zinc by its code";
  if (outcome.indentOfCode) {
    const std::u16string& unit = *outcome.indentOfCode;
    if (!taken.empty()) taken += "; ";
    taken += unit == u"\t" ? std::string("indented by a tab")
                           : "indented by " + std::to_string(unit.size()) + " spaces";
    taken += ", as most of its code lines are";
  }
  return taken;
}

std::string Joined(const Pieces& pieces) {
  size_t size = 0;
  for (const std::string& piece : pieces) size += piece.size();
  std::string joined;
  joined.reserve(size);
  for (const std::string& piece : pieces) joined += piece;
  return joined;
}

RunSettings RunSettingsOf(const JobSettings& job, std::string_view text) {
  RunSettings run;
  run.options = job.options;
  run.language = job.language ? *job.language : LanguageOfCode(text);
  run.style = job.style;
  run.lineEnd = job.eol == Eol::Lf     ? LineBreak::Lf
                : job.eol == Eol::CrLf ? LineBreak::CrLf
                : job.eol == Eol::Cr   ? LineBreak::Cr
                                       : MostCommonBreak(text);
  run.indentUnit = job.indentUnit ? *job.indentUnit : IndentUnitOfCode(text);
  run.signature = job.signature;
  run.lines = job.lines;
  run.check = !job.fast;
  run.parts = job.parts;
  return run;
}

RunSettings FormatJob::Settings(std::string_view text, Outcome& outcome) const {
  RunSettings run = RunSettingsOf(settings_, text);
  if (!settings_.language) outcome.languageOfCode = run.language;
  if (!settings_.indentUnit) outcome.indentOfCode = run.indentUnit;
  return run;
}

namespace {

// Why bytes are plainly not a script, or nothing: they begin as an image,
// an archive or a map file does, or (in an encoding that keeps ASCII, where
// no text holds one) a NUL byte stands in their first block, whose place
// is named.
std::optional<Error> NotText(std::string_view bytes, bool wide) {
  constexpr std::string_view kMagic[] = {
      "\x89PNG\r\n\x1a\n", "PK\x03\x04", "PK\x05\x06", "MPQ\x1a", "MPQ\x1b", "GIF8",
      "\xff\xd8\xff",      "BLP1",       "BLP2",       "HM3W"};
  for (const std::string_view magic : kMagic) {
    if (bytes.starts_with(magic)) return Error{"not a text file"};
  }
  if (wide) return std::nullopt;
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") ||
      bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4)))
    return Error{
        "a UTF-16 or UTF-32 file, by its byte-order mark (name its encoding with "
        "--encoding=utf-16 or --encoding=utf-32)"};
  const std::string_view block = bytes.substr(0, 4096);
  const size_t nul = block.find('\0');
  if (nul == std::string_view::npos) return std::nullopt;
  // Text in UTF-16 or UTF-32 puts a NUL byte beside every ASCII character.
  const auto nuls = static_cast<size_t>(std::count(block.begin(), block.end(), '\0'));
  if (nuls * 3 >= block.size())
    return Error{
        "not a text file, or one in UTF-16 or UTF-32 without a byte-order mark (name its "
        "encoding with --encoding)"};
  return Error{"not a text file: NUL character", nul};
}

}  // namespace

Outcome FormatJob::Format(std::string_view bytes) {
  Outcome outcome;
  if (auto why = NotText(bytes, codec_ && !codec_->KeepsAscii())) {
    outcome.error = std::move(*why);
  } else {
    try {
      outcome = codec_ ? FormatEncoded(bytes) : FormatUtf8Bytes(bytes);
    } catch (const std::bad_alloc&) {
      // Deep nesting makes the output grow with the square of the depth.
      outcome = Outcome();
      outcome.error = Error{"not enough memory to format it"};
    }
  }
  if (outcome.error.offset) {
    outcome.error.message += codec_ && !codec_->KeepsAscii()
                                 ? " at byte offset " + std::to_string(*outcome.error.offset)
                                 : " at " + Where(bytes, *outcome.error.offset, codec_ == nullptr);
    // Bytes that are not UTF-8 are most often a map saved by an older tool.
    if (!codec_ && outcome.error.message.starts_with("invalid UTF-8"))
      outcome.error.message +=
          "; if the file is in another encoding, name it with --encoding (windows-1252, gbk, "
          "big5, shift_jis, ...)";
  }
  if (!outcome.error.setting.empty())
    outcome.error.message += " (the encoding is named by " + outcome.error.setting + ")";
  if (outcome.kind != Outcome::Failed)
    outcome.kind = SameBytes(outcome.output, bytes) ? Outcome::Unchanged : Outcome::Changed;
  return outcome;
}

Outcome FormatJob::Checked(std::string_view bytes, Outcome unchecked) {
  if (codec_ != nullptr) return Format(bytes);
  // Output that is the input changes nothing; a refusal stands as it is.
  if (unchecked.kind != Outcome::Changed) return unchecked;
  const bool marked = bytes.starts_with(kUtf8Bom);
  const std::string_view text = bytes.substr(marked ? kUtf8Bom.size() : 0);
  Outcome scratch;
  const RunSettings settings = Settings(text, scratch);
  std::string output = Joined(unchecked.output);
  // (The byte-order mark goes in front of the formatted text.)
  const size_t bom = marked || settings_.byteOrderMark ? kUtf8Bom.size() : 0;
  if (const auto change = FindCodeChange(text, std::string_view(output).substr(bom), settings)) {
    Outcome refused = std::move(unchecked);
    refused.kind = Outcome::Failed;
    refused.output.clear();
    refused.error = Refusal(*change);
    return refused;
  }
  // Joined once: the caller takes the text whole.
  unchecked.output.clear();
  unchecked.output.push_back(std::move(output));
  return unchecked;
}

Outcome FormatJob::FormatUtf8Bytes(std::string_view bytes) {
  Outcome outcome;
  const bool marked = bytes.starts_with(kUtf8Bom);
  const std::string_view bom = marked || settings_.byteOrderMark ? kUtf8Bom : std::string_view();
  const std::string_view text = bytes.substr(marked ? kUtf8Bom.size() : 0);
  if (const auto problem = FindInvalidUtf8(text)) {
    outcome.error = {problem->what, problem->offset + (marked ? kUtf8Bom.size() : 0)};
    return outcome;
  }
  const RunSettings settings = Settings(text, outcome);
  if (auto why = CrEndsAComment(text, settings)) {
    outcome.error = std::move(*why);
    return outcome;
  }
  FormatResult result = kovrel::Format(text, settings, {nullptr, afterFormat});
  if (result.tooLarge) {
    outcome.error = TooLarge();
    return outcome;
  }
  outcome.findings = std::move(result.findings);
  if (result.change) {
    outcome.error = Refusal(*result.change);
    return outcome;
  }
  outcome.output = std::move(result.output);
  outcome.output.front().insert(0, bom);
  outcome.kind = Outcome::Changed;
  return outcome;
}

Outcome FormatJob::FormatEncoded(std::string_view bytes) {
  Outcome outcome;
  std::string utf8;
  std::string mark;
  if (auto error = codec_->ToUtf8(bytes, utf8, mark)) {
    outcome.error = std::move(*error);
    outcome.error.setting =
        settings_.encodingFrom.empty() ? "--encoding=" + codec_->Name() : settings_.encodingFrom;
    return outcome;
  }
  const RunSettings settings = Settings(utf8, outcome);
  if (auto why = CrEndsAComment(utf8, settings)) {
    outcome.error = std::move(*why);
    return outcome;
  }
  FormatResult result = kovrel::Format(utf8, settings, {nullptr, afterFormat});
  if (result.tooLarge) {
    outcome.error = TooLarge();
    return outcome;
  }
  outcome.findings = std::move(result.findings);
  // UTF-16 and UTF-32 are checked again on the bytes written, read back.
  if (codec_->KeepsAscii() || !settings.check) std::string().swap(utf8);
  if (result.change) {
    outcome.error = Refusal(*result.change);
    return outcome;
  }
  std::string body;
  if (!codec_->FromUtf8(result.output, body)) {
    outcome.output.clear();
    outcome.error = {"the result cannot be written in " + codec_->Name()};
    return outcome;
  }
  result.output.clear();
  // The check again, on the bytes written and the bytes read, as JASS reads
  // them: it does not depend on how the encoding shows them. Where the two
  // readings differ, a character ends in the byte 0x5C, which JASS takes
  // for a backslash.
  if (settings.check && codec_->KeepsAscii()) {
    if (const auto change = FindCodeChange(bytes.substr(mark.size()), body, settings)) {
      outcome.error = {std::string("formatting would change ") + Describe(change->kind) +
                       " at line " + std::to_string(change->line) +
                       " as JASS reads the bytes, so nothing was written: a character of " +
                       codec_->Name() +
                       " there ends in the byte 0x5C, which JASS reads as a "
                       "backslash"};
      return outcome;
    }
  }
  if (settings.check && !codec_->KeepsAscii()) {
    // The bytes written, read as the input was read, must hold the input's
    // code, strings and comments.
    std::string back;
    std::string backMark;
    const std::optional<Error> unreadable = codec_->ToUtf8(mark + body, back, backMark);
    const std::optional<CodeChange> change =
        unreadable ? std::nullopt : FindCodeChange(utf8, back, settings);
    if (unreadable || change) {
      outcome.error = {"the bytes written in " + codec_->Name() +
                       " would not read back as the script, so nothing was written; this is a "
                       "bug in Kovrel, please report it"};
      return outcome;
    }
  }
  outcome.output.push_back(std::move(mark));
  outcome.output.push_back(std::move(body));
  outcome.kind = Outcome::Changed;
  return outcome;
}

}  // namespace kovrel::cli
