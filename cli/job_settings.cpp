#include "job_settings.h"

namespace kovrel::cli {

std::optional<Error> SettingsFor(const Arguments& args, const std::filesystem::path& lookup,
                                 FileSettings& settings) {
  settings = args.given;
  if (IsLuaName(lookup)) return Error{"a Lua script, not JASS: left as it is"};
  if (!args.noConfig && !lookup.empty()) {
    if (auto error = ReadEditorConfig(lookup, settings)) return error;
  }
  if (!settings.language) settings.language = LanguageOfName(lookup);
  return std::nullopt;
}

JobSettings JobSettingsOf(const FileSettings& settings, const Arguments& args) {
  JobSettings job;
  job.options.FormatSpaces = settings.spaces.value_or(true);
  job.options.IncludeBrackets = settings.brackets.value_or(false);
  job.options.IncludeComma = settings.comma.value_or(true);
  // (Unnamed, the language is what the file's code says.)
  job.language = settings.language;
  job.eol = settings.eol.value_or(Eol::Keep);
  // The house style is the default for files; it adds no signature block
  // unless asked. Where nothing names the indentation, it keeps the file's
  // own; the window's rules indent by four spaces.
  const bool kovrel = settings.style.value_or(StyleName::Kovrel) == StyleName::Kovrel;
  if (settings.indent) {
    job.indentUnit = IndentUnitOf(*settings.indent).value_or(u"    ");
  } else {
    job.indentUnit = kovrel ? std::nullopt : std::optional<std::u16string>(u"    ");
  }
  job.style = kovrel ? KovrelStyle() : ClassicStyle();
  if (kovrel) {
    // The house style's rules one by one; the window's rules take none.
    if (settings.align) job.style.alignment = *settings.align;
    if (settings.commentIndent) job.style.commentIndent = *settings.commentIndent;
    if (settings.libraryIndent) job.style.libraryIndent = *settings.libraryIndent;
    if (settings.trimLineEnds) job.style.trimLineEnds = *settings.trimLineEnds;
    if (settings.braces) job.style.braces = *settings.braces;
    if (settings.maxBlankLines) job.style.maxBlankLines = *settings.maxBlankLines;
  }
  job.signature = settings.signature.value_or(!kovrel);
  job.lines = args.lines;
  job.fast = args.fast;
  return job;
}

}  // namespace kovrel::cli
