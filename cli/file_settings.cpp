#include "file_settings.h"

#include <editorconfig/editorconfig.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace kovrel::cli {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::optional<bool> BoolOf(const std::string& value) {
  const std::string lower = Lower(value);
  if (lower == "true") return true;
  if (lower == "false") return false;
  return std::nullopt;
}

}  // namespace

void FileSettings::FillFrom(const FileSettings& other) {
  if (!spaces) spaces = other.spaces;
  if (!brackets) brackets = other.brackets;
  if (!comma) comma = other.comma;
  if (!signature) signature = other.signature;
  if (!skip) skip = other.skip;
  if (!indent) indent = other.indent;
  if (!eol) eol = other.eol;
  if (!encoding) encoding = other.encoding;
  if (!language) language = other.language;
}

std::optional<Language> LanguageOf(const std::string& name) {
  const std::string lower = Lower(name);
  if (lower == "jass") return Language::Jass;
  if (lower == "zinc") return Language::Zinc;
  return std::nullopt;
}

std::optional<Language> LanguageOfName(const fs::path& file) {
  if (Lower(file.extension().string()) == ".zn") return Language::Zinc;
  return std::nullopt;
}

bool IsLuaName(const fs::path& file) { return Lower(file.extension().string()) == ".lua"; }

std::optional<std::u16string> IndentUnitOf(const std::string& indent) {
  if (Lower(indent) == "tab") return u"\t";
  if (indent.empty() || indent.size() > 2 ||
      !std::all_of(indent.begin(), indent.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const int width = std::stoi(indent);
  if (width < 1 || width > 16) return std::nullopt;
  return std::u16string(static_cast<size_t>(width), u' ');
}

std::optional<Error> ReadEditorConfig(const fs::path& file, FileSettings& settings) {
  std::error_code ec;
  const fs::path full = fs::absolute(file, ec);
  if (ec) return Error{"cannot look for .editorconfig: " + ec.message()};
  const std::unique_ptr<void, int (*)(editorconfig_handle)> handle(editorconfig_handle_init(),
                                                                   editorconfig_handle_destroy);
  const int status = editorconfig_parse(full.lexically_normal().c_str(), handle.get());
  if (status > 0) {
    return Error{std::string(editorconfig_handle_get_err_file(handle.get())) + ":" +
                 std::to_string(status) + ": cannot be read as an .editorconfig file"};
  }
  if (status < 0) return Error{std::string(".editorconfig: ") + editorconfig_get_error_msg(status)};

  std::optional<std::string> style, size, charset;
  FileSettings found;
  const int count = editorconfig_handle_get_name_value_count(handle.get());
  for (int i = 0; i < count; ++i) {
    const char* rawName = nullptr;
    const char* rawValue = nullptr;
    editorconfig_handle_get_name_value(handle.get(), i, &rawName, &rawValue);
    const std::string name = Lower(rawName);
    const std::string value = rawValue;
    auto flag = [&](std::optional<bool>& target) -> std::optional<Error> {
      target = BoolOf(value);
      if (!target) return Error{".editorconfig: " + name + " = " + value + ": true or false"};
      return std::nullopt;
    };
    std::optional<Error> error;
    if (name == "indent_style") {
      style = Lower(value);
    } else if (name == "indent_size") {
      size = Lower(value);
    } else if (name == "end_of_line") {
      const std::string lower = Lower(value);
      if (lower == "lf") found.eol = Eol::Lf;
      if (lower == "crlf") found.eol = Eol::CrLf;
      if (lower == "cr") found.eol = Eol::Cr;
    } else if (name == "charset") {
      charset = Lower(value);
    } else if (name == "kovrel_spaces") {
      error = flag(found.spaces);
    } else if (name == "kovrel_brackets") {
      error = flag(found.brackets);
    } else if (name == "kovrel_comma") {
      error = flag(found.comma);
    } else if (name == "kovrel_signature") {
      error = flag(found.signature);
    } else if (name == "kovrel_skip") {
      error = flag(found.skip);
    } else if (name == "kovrel_encoding") {
      found.encoding = value;
    } else if (name == "kovrel_language") {
      found.language = LanguageOf(value);
      if (!found.language)
        error = Error{".editorconfig: " + name + " = " + value + ": jass or zinc"};
    }
    if (error) return error;
  }
  if (style == "tab") {
    found.indent = "tab";
  } else if (style == "space") {
    found.indent = size && *size != "tab" ? *size : "4";
  }
  if (found.indent && !IndentUnitOf(*found.indent))
    return Error{".editorconfig: indent_size = " + *found.indent + ": a number from 1 to 16"};
  // Our own key names any encoding; of the standard ones these are ours to
  // read (utf-8 keeps a byte-order mark that is there).
  if (!found.encoding && charset) {
    if (*charset == "utf-8" || *charset == "utf-8-bom") found.encoding = *charset;
    if (*charset == "latin1") found.encoding = "ISO-8859-1";
    if (*charset == "utf-16be") found.encoding = "UTF-16BE";
    if (*charset == "utf-16le") found.encoding = "UTF-16LE";
  }
  settings.FillFrom(found);
  return std::nullopt;
}

}  // namespace kovrel::cli
