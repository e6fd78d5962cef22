#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "error.h"
#include "kovrel/formatter.h"

namespace kovrel::cli {

enum class Eol { Keep, CrLf, Lf, Cr };
enum class StyleName { Classic, Kovrel };

// Settings that may come from the command line or from .editorconfig; each
// is unset until one of them sets it.
struct FileSettings {
  std::optional<bool> spaces;
  std::optional<bool> brackets;
  std::optional<bool> comma;
  std::optional<bool> signature;
  std::optional<bool> skip;
  // "tab", or a number of spaces from 1 to 16.
  std::optional<std::string> indent;
  std::optional<Eol> eol;
  // An ICU name; "utf-8" or "utf-8-bom" for UTF-8 (the latter with a
  // byte-order mark, added where it is missing).
  std::optional<std::string> encoding;
  // Where an encoding from .editorconfig was named, as FILE:LINE.
  std::optional<std::string> encodingFrom;
  std::optional<Language> language;
  std::optional<StyleName> style;
  // The house style's rules one by one (kovrel_align, kovrel_comment_indent,
  // kovrel_braces, kovrel_max_blank_lines); each unset follows the style.
  std::optional<Style::Alignment> align;
  std::optional<bool> commentIndent;
  std::optional<bool> libraryIndent;
  std::optional<bool> trimLineEnds;  // trim_trailing_whitespace
  std::optional<Style::Braces> braces;
  std::optional<size_t> maxBlankLines;

  // Fills what is unset here from other.
  void FillFrom(const FileSettings& other);
};

// What the .editorconfig files that apply to a file say, found as editors
// find them: upward from the file's folder until one says root = true.
// Standard keys: indent_style, indent_size, end_of_line, charset; the
// formatter's own: kovrel_spaces, kovrel_brackets, kovrel_comma,
// kovrel_signature, kovrel_encoding, kovrel_language, kovrel_style,
// kovrel_align, kovrel_comment_indent, kovrel_braces, kovrel_max_blank_lines,
// kovrel_skip. An error for a
// file that cannot be parsed or a value that means nothing.
std::optional<Error> ReadEditorConfig(const std::filesystem::path& file, FileSettings& settings);

// The indentation unit a setting names; nothing for a bad one.
std::optional<std::u16string> IndentUnitOf(const std::string& indent);

// The style "classic" or "kovrel" names; nothing for another word.
std::optional<StyleName> StyleOf(const std::string& name);

// The language "jass" or "zinc" names; nothing for another word.
std::optional<Language> LanguageOf(const std::string& name);

// What a file's name says of it: a .zn file is Zinc; a .lua file is no
// JASS at all (a Reforged map's script), and is never formatted.
std::optional<Language> LanguageOfName(const std::filesystem::path& file);
bool IsLuaName(const std::filesystem::path& file);

}  // namespace kovrel::cli
