#include "file_settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "editorconfig.h"
#include "file_reading.h"
#include "paths.h"

namespace kovrel::cli {

namespace fs = std::filesystem;

namespace {

// What a folder's .editorconfig is: absent (no sections), read, or an
// error.
struct ConfigFile {
  std::optional<Error> error;
  EditorConfigText text;
};

// Reads a settings file's text; a line that is not EditorConfig is an error
// that names it.
void Read(std::string_view text, const std::string& shown, ConfigFile& file) {
  file.text = ReadEditorConfigText(text);
  if (file.text.errorLine != 0)
    file.error = Error{shown + ":" + std::to_string(file.text.errorLine) +
                       ": cannot be read as an .editorconfig file"};
}

// Looks at the .editorconfig in folder without ever blocking (see
// ReadSettingsFile).
ConfigFile LookAt(const fs::path& folder) {
  const fs::path path = folder / ".editorconfig";
  const std::string shown = Utf8Of(path);
  ConfigFile file;
  const SettingsFile read = ReadSettingsFile(path, shown);
  if (read.error) {
    file.error = read.error;
  } else if (read.found) {
    Read(read.text, shown, file);
  }
  return file;
}

// The folders' .editorconfig files, each looked at once in a run.
class ConfigFiles {
 public:
  // The .editorconfig files that apply to file, from its folder up to the
  // one that says root = true, nearest first; or the first that cannot be
  // read, or too many settings in them all (more than a team writes, and
  // each file is matched against every section).
  std::optional<Error> Chain(const fs::path& file,
                             std::vector<std::pair<fs::path, std::shared_ptr<const ConfigFile>>>& chain) {
    constexpr size_t kMostProperties = 1000;
    size_t properties = 0;
    size_t sections = 0;
    for (fs::path folder = file.parent_path();; folder = folder.parent_path()) {
      std::shared_ptr<const ConfigFile> config = Of(folder);
      if (config->error) return config->error;
      properties += config->text.properties;
      sections += config->text.sections.size();
      if (properties > kMostProperties || sections > kMostProperties) {
        return Error{Utf8Of(folder / ".editorconfig") + ": more than " +
                     std::to_string(kMostProperties) +
                     (properties > kMostProperties ? " settings" : " sections") +
                     " with the files below it, so not read as settings"};
      }
      const bool root = config->text.root;
      if (!config->text.sections.empty()) chain.emplace_back(folder, std::move(config));
      if (root || folder == folder.root_path() || folder.empty()) return std::nullopt;
    }
  }

 private:
  // What is known of a folder's .editorconfig, looked at again when the file
  // changed (the language server runs for a whole editing session).
  std::shared_ptr<const ConfigFile> Of(const fs::path& folder) {
    const FileStamp stamp = StampOf(folder / ".editorconfig");
    const std::lock_guard lock(mutex_);
    auto found = files_.find(folder);
    if (found == files_.end() || !(found->second.stamp == stamp)) {
      found = files_.insert_or_assign(
                        folder, Seen{stamp, std::make_shared<const ConfigFile>(LookAt(folder))})
                  .first;
    }
    return found->second.file;
  }

  struct Seen {
    FileStamp stamp;
    std::shared_ptr<const ConfigFile> file;
  };

  std::mutex mutex_;
  std::map<fs::path, Seen> files_;
};

}  // namespace

void FileSettings::FillFrom(const FileSettings& other) {
  if (!spaces) spaces = other.spaces;
  if (!brackets) brackets = other.brackets;
  if (!comma) comma = other.comma;
  if (!signature) signature = other.signature;
  if (!skip) skip = other.skip;
  if (!indent) indent = other.indent;
  if (!eol) eol = other.eol;
  if (!encoding) {
    encoding = other.encoding;
    encodingFrom = other.encodingFrom;
  }
  if (!language) language = other.language;
  if (!style) style = other.style;
  if (!align) align = other.align;
  if (!commentIndent) commentIndent = other.commentIndent;
  if (!libraryIndent) libraryIndent = other.libraryIndent;
  if (!trimLineEnds) trimLineEnds = other.trimLineEnds;
  if (!braces) braces = other.braces;
  if (!maxBlankLines) maxBlankLines = other.maxBlankLines;
}

std::optional<StyleName> StyleOf(const std::string& name) {
  const std::string lower = Lower(name);
  if (lower == "classic") return StyleName::Classic;
  if (lower == "kovrel") return StyleName::Kovrel;
  return std::nullopt;
}

std::optional<Language> LanguageOf(const std::string& name) {
  const std::string lower = Lower(name);
  if (lower == "jass") return Language::Jass;
  if (lower == "zinc") return Language::Zinc;
  return std::nullopt;
}

std::optional<Language> LanguageOfName(const fs::path& file) {
  if (Lower(Utf8Of(file.extension())) == ".zn") return Language::Zinc;
  return std::nullopt;
}

bool IsLuaName(const fs::path& file) { return Lower(Utf8Of(file.extension())) == ".lua"; }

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
  const fs::path full = fs::absolute(file, ec).lexically_normal();
  if (ec) return Error{"cannot look for .editorconfig: " + ec.message()};
  // Each settings file is read once, from bytes looked at before: one that
  // is there but cannot be read is an error (a kovrel_skip in it would be
  // missed), and nothing opens it again by name, where a FIFO put in its
  // place would hang the run.
  static ConfigFiles configs;
  std::vector<std::pair<fs::path, std::shared_ptr<const ConfigFile>>> chain;
  if (auto problem = configs.Chain(full, chain)) return problem;
  // The keys of the sections that match, a nearer file's and a later
  // section's word winning, each with where it stands.
  struct Setting {
    std::string key;
    std::string value;
    const fs::path* folder;
    size_t line;
  };
  std::vector<Setting> matched;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const std::string below = GenericUtf8Of(full.lexically_relative(it->first));
    for (const EditorConfigText::Section& section : it->second->text.sections) {
      if (!section.glob.Matches(below)) continue;
      for (const EditorConfigText::Property& property : section.properties) {
        const auto same = std::find_if(matched.begin(), matched.end(),
                                       [&](const Setting& s) { return s.key == property.key; });
        const Setting setting{property.key, property.value, &it->first, property.line};
        if (same == matched.end()) {
          matched.push_back(setting);
        } else {
          *same = setting;
        }
      }
    }
  }
  auto where = [](const Setting& setting) {
    return Utf8Of(*setting.folder / ".editorconfig") + ":" + std::to_string(setting.line);
  };

  std::optional<std::string> style, size, tabWidth, charset;
  FileSettings found;
  std::string encodingFrom;
  std::string charsetFrom;
  for (const Setting& setting : matched) {
    const std::string& name = setting.key;
    const std::string& value = setting.value;
    // "unset" takes a key's effect away, as if it were not there.
    if (Lower(value) == "unset") continue;
    // A value that cannot be used, named where it stands.
    auto bad = [&](const std::string& expected) {
      return Error{where(setting) + ": " + name + " = " + value + ": " + expected};
    };
    // A key that takes one of two words, the first for true.
    auto either = [&](std::optional<bool>& target, const std::string& yes,
                      const std::string& no) -> std::optional<Error> {
      const std::string lower = Lower(value);
      if (lower != yes && lower != no) return bad(yes + " or " + no);
      target = lower == yes;
      return std::nullopt;
    };
    auto flag = [&](std::optional<bool>& target) { return either(target, "true", "false"); };
    // A key that takes one of three words.
    auto oneOf = [&]<class Value>(
                     std::optional<Value>& target,
                     const std::pair<const char*, Value>(&words)[3]) -> std::optional<Error> {
      const std::string lower = Lower(value);
      for (const auto& [word, meaning] : words) {
        if (lower == word) {
          target = meaning;
          return std::nullopt;
        }
      }
      return bad(std::string(words[0].first) + ", " + words[1].first + " or " + words[2].first);
    };
    std::optional<Error> error;
    auto width = [](const std::string& lower) {
      return !lower.empty() && lower.size() <= 2 &&
             std::all_of(lower.begin(), lower.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
             IndentUnitOf(lower).has_value();
    };
    if (name == "indent_style") {
      style = Lower(value);
      if (*style != "tab" && *style != "space") error = bad("tab or space");
    } else if (name == "indent_size") {
      size = Lower(value);
      if (*size != "tab" && !width(*size)) error = bad("a number from 1 to 16, or tab");
    } else if (name == "tab_width") {
      tabWidth = Lower(value);
      if (!width(*tabWidth)) error = bad("a number from 1 to 16");
    } else if (name == "end_of_line") {
      error = oneOf(found.eol, {{"lf", Eol::Lf}, {"crlf", Eol::CrLf}, {"cr", Eol::Cr}});
    } else if (name == "charset") {
      charset = Lower(value);
      charsetFrom = where(setting);
      if (*charset != "utf-8" && *charset != "utf-8-bom" && *charset != "latin1" &&
          *charset != "utf-16be" && *charset != "utf-16le")
        error = bad("utf-8, utf-8-bom, latin1, utf-16be or utf-16le");
    } else if (name == "trim_trailing_whitespace") {
      error = flag(found.trimLineEnds);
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
      encodingFrom = where(setting);
    } else if (name == "kovrel_align") {
      using Alignment = Style::Alignment;
      error = oneOf(
          found.align,
          {{"keep", Alignment::Keep}, {"columns", Alignment::Columns}, {"none", Alignment::None}});
    } else if (name == "kovrel_comment_indent") {
      error = flag(found.commentIndent);
    } else if (name == "kovrel_library_indent") {
      error = flag(found.libraryIndent);
    } else if (name == "kovrel_braces") {
      using Braces = Style::Braces;
      error = oneOf(
          found.braces,
          {{"attach", Braces::Attach}, {"own-line", Braces::OwnLine}, {"keep", Braces::Keep}});
    } else if (name == "kovrel_max_blank_lines") {
      const bool digits =
          !value.empty() && value.size() <= 3 &&
          std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
      if (digits) {
        found.maxBlankLines = static_cast<size_t>(std::stoi(value));
      } else {
        error = bad("a number from 0 to 999");
      }
    } else if (name == "kovrel_style") {
      found.style = StyleOf(value);
      if (!found.style) error = bad("kovrel or classic");
    } else if (name == "kovrel_language") {
      found.language = LanguageOf(value);
      if (!found.language) error = bad("jass or zinc");
    }
    if (error) return error;
  }
  // As EditorConfig reads them: indent_size alone sets the width of the
  // blanks we indent with, and "tab" as a size is the tab's width.
  if (style == "tab") {
    found.indent = "tab";
  } else if (style == "space" || size) {
    found.indent = !size ? "4" : *size == "tab" ? tabWidth.value_or("4") : *size;
  }
  // Our own key names any encoding; of the standard ones these are ours to
  // read (utf-8 keeps a byte-order mark that is there).
  if (found.encoding) {
    found.encodingFrom = encodingFrom;
  } else if (charset) {
    if (*charset == "utf-8" || *charset == "utf-8-bom") found.encoding = *charset;
    if (*charset == "latin1") found.encoding = "ISO-8859-1";
    if (*charset == "utf-16be") found.encoding = "UTF-16BE";
    if (*charset == "utf-16le") found.encoding = "UTF-16LE";
    if (found.encoding) found.encodingFrom = charsetFrom;
  }
  settings.FillFrom(found);
  return std::nullopt;
}

}  // namespace kovrel::cli
