#include "file_settings.h"

#include <editorconfig/editorconfig.h>
#if defined(_WIN32)
#include <windows.h>

#include <fstream>
#include <sstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "paths.h"

namespace kovrel::cli {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// What a folder's .editorconfig is: absent, fit to be read (and whether it
// says root = true), or an error.
struct ConfigFile {
  std::optional<Error> error;
  bool root = false;
  size_t properties = 0;  // key = value lines
  // Where each setting stands: its line, and key = value lower-cased, so
  // that a message can name the line that chose an encoding or holds a
  // value that cannot be used.
  std::vector<std::pair<size_t, std::string>> settings;
};

// Reads what the checks need of a settings file: whether the lines before
// the first section say root = true, and where the encoding keys stand.
void Skim(std::string_view text, ConfigFile& file) {
  size_t at = 0;
  bool preamble = true;
  for (size_t number = 1; at < text.size(); ++number) {
    const size_t end = std::min(text.find('\n', at), text.size());
    std::string line = Lower(std::string(text.substr(at, end - at)));
    at = end + 1;
    line.erase(0, line.find_first_not_of(" \t\r"));
    line.erase(line.find_last_not_of(" \t\r") + 1);
    if (line.starts_with("[")) preamble = false;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = line.substr(0, equals);
    std::string value = line.substr(equals + 1);
    key.erase(key.find_last_not_of(" \t") + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    if (preamble && key == "root" && value == "true") file.root = true;
    ++file.properties;
    file.settings.emplace_back(number, key + " = " + value);
  }
}

// Looks at the .editorconfig in folder without ever blocking: a FIFO, a
// device or a file that never ends is refused before it is opened.
#if defined(_WIN32)
ConfigFile LookAt(const fs::path& folder) {
  constexpr std::uintmax_t kLargest = 1 << 20;
  const fs::path path = folder / ".editorconfig";
  const std::string shown = Utf8Of(path);
  ConfigFile file;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (status.type() == fs::file_type::not_found) return file;
  if (ec) {
    file.error = Error{shown + ": cannot be looked at: " + ec.message()};
    return file;
  }
  if (status.type() != fs::file_type::regular) {
    file.error =
        Error{shown + ": " + (status.type() == fs::file_type::directory ? "a folder" : "a device") +
              ", not a settings file"};
    return file;
  }
  const std::uintmax_t size = fs::file_size(path, ec);
  if (!ec && size > kLargest) {
    file.error = Error{shown + ": larger than 1 MB, so not read as settings"};
    return file;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  if (!in || !(bytes << in.rdbuf())) {
    if (size == 0 && in) return file;
    file.error = Error{shown + ": cannot be read"};
    return file;
  }
  Skim(bytes.str(), file);
  return file;
}
#else
ConfigFile LookAt(const fs::path& folder) {
  constexpr off_t kLargest = 1 << 20;
  const fs::path path = folder / ".editorconfig";
  const std::string shown = Utf8Of(path);
  ConfigFile file;
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) {
    if (errno != ENOENT && errno != ENOTDIR)
      file.error = Error{shown + ": cannot be looked at: " + std::strerror(errno)};
    return file;
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    file.error = Error{shown + (errno == ELOOP    ? ": a symbolic link that loops"
                                : errno == ENOENT ? ": a symbolic link to nothing"
                                                  : std::string(": ") + std::strerror(errno))};
    return file;
  }
  if (!S_ISREG(info.st_mode)) {
    const char* kind = S_ISDIR(info.st_mode)    ? "a folder"
                       : S_ISFIFO(info.st_mode) ? "a FIFO"
                       : S_ISSOCK(info.st_mode) ? "a socket"
                                                : "a device";
    file.error = Error{shown + ": " + kind + ", not a settings file"};
    return file;
  }
  if (info.st_size > kLargest) {
    file.error = Error{shown + ": larger than 1 MB, so not read as settings"};
    return file;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    file.error = Error{shown + ": cannot be read: " + std::strerror(errno)};
    return file;
  }
  std::string text(static_cast<size_t>(info.st_size), '\0');
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  const int readError = errno;
  ::close(fd);
  if (done < text.size() && readError != 0 && done == 0) {
    file.error = Error{shown + ": cannot be read: " + std::strerror(readError)};
    return file;
  }
  text.resize(done);
  Skim(text, file);
  return file;
}
#endif

// The folders' .editorconfig files, each looked at once in a run.
class ConfigFiles {
 public:
  // The first .editorconfig that cannot be read, from file's folder up to
  // the one that says root = true, or too many settings in them all: the
  // library's time grows with the square of their number, for every file.
  std::optional<Error> ProblemFor(const fs::path& file) {
    constexpr size_t kMostProperties = 1000;
    size_t properties = 0;
    for (fs::path folder = file.parent_path();; folder = folder.parent_path()) {
      const ConfigFile config = Of(folder);
      if (config.error) return config.error;
      properties += config.properties;
      if (properties > kMostProperties) {
        return Error{Utf8Of(folder / ".editorconfig") + ": more than " +
                     std::to_string(kMostProperties) +
                     " settings with the files below it, so not read as settings"};
      }
      if (config.root || folder == folder.root_path() || folder.empty()) return std::nullopt;
    }
  }

  // Where the nearest setting "key = value" for file stands, as FILE:LINE.
  std::string Where(const fs::path& file, const std::string& setting) {
    for (fs::path folder = file.parent_path();; folder = folder.parent_path()) {
      const ConfigFile config = Of(folder);
      for (auto it = config.settings.rbegin(); it != config.settings.rend(); ++it) {
        if (it->second == setting)
          return Utf8Of(folder / ".editorconfig") + ":" + std::to_string(it->first);
      }
      if (config.root || folder == folder.root_path() || folder.empty()) return ".editorconfig";
    }
  }

 private:
  // What is known of a folder's .editorconfig, looked at again when the file
  // changed (the language server runs for a whole editing session).
  ConfigFile Of(const fs::path& folder) {
    const Stamp stamp = StampOf(folder / ".editorconfig");
    const std::lock_guard lock(mutex_);
    auto found = files_.find(folder);
    if (found == files_.end() || !(found->second.stamp == stamp)) {
      found = files_.insert_or_assign(folder, Seen{stamp, LookAt(folder)}).first;
    }
    return found->second.file;
  }

  // The file as the system describes it, and what it points to.
#if defined(_WIN32)
  struct Stamp {
    int error = 0;
    fs::file_type type = fs::file_type::none;
    std::uintmax_t size = 0;
    fs::file_time_type changed{};
    bool operator==(const Stamp& other) const = default;
  };
  static Stamp StampOf(const fs::path& path) {
    Stamp stamp;
    std::error_code ec;
    stamp.type = fs::status(path, ec).type();
    stamp.error = ec.value();
    if (stamp.type == fs::file_type::regular) {
      stamp.size = fs::file_size(path, ec);
      stamp.changed = fs::last_write_time(path, ec);
    }
    return stamp;
  }
#else
  struct Stamp {
    int linkError = 0;
    int error = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec changed{};
    bool operator==(const Stamp& other) const {
      return linkError == other.linkError && error == other.error && inode == other.inode &&
             size == other.size && changed.tv_sec == other.changed.tv_sec &&
             changed.tv_nsec == other.changed.tv_nsec;
    }
  };
  static Stamp StampOf(const fs::path& path) {
    Stamp stamp;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      stamp.linkError = errno;
      return stamp;
    }
    if (::stat(path.c_str(), &info) != 0) {
      stamp.error = errno;
      return stamp;
    }
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.changed = info.st_ctim;  // a change of mode too
    return stamp;
  }
#endif
  struct Seen {
    Stamp stamp;
    ConfigFile file;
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

namespace {

// The name the EditorConfig library opens the files by: it takes a char
// string, which Windows reads in the ANSI code page. A folder whose name has
// no form there is given by its short (8.3) name; the file's own name stays
// whole, as the library matches it against the sections.
std::string LibraryName(const fs::path& full) {
#if defined(_WIN32)
  auto ansi = [](const std::wstring& name, std::string& out) {
    BOOL lossy = FALSE;
    const int size = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.c_str(), -1, nullptr,
                                           0, nullptr, &lossy);
    if (size <= 0 || lossy) return false;
    out.resize(static_cast<size_t>(size));
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.c_str(), -1, out.data(), size, nullptr,
                          &lossy);
    out.pop_back();  // the NUL
    return !lossy;
  };
  std::string out;
  if (ansi(full.native(), out)) return out;
  const std::wstring folder = full.parent_path().native();
  std::wstring shortFolder(folder.size() + 1, L'\0');
  const DWORD length = ::GetShortPathNameW(folder.c_str(), shortFolder.data(),
                                           static_cast<DWORD>(shortFolder.size()));
  if (length > 0 && length < shortFolder.size()) {
    shortFolder.resize(length);
    if (ansi((fs::path(shortFolder) / full.filename()).native(), out)) return out;
  }
  return Utf8Of(full);
#else
  return full.string();
#endif
}

}  // namespace

std::optional<Error> ReadEditorConfig(const fs::path& file, FileSettings& settings) {
  std::error_code ec;
  const fs::path full = fs::absolute(file, ec).lexically_normal();
  if (ec) return Error{"cannot look for .editorconfig: " + ec.message()};
  // A settings file that is there but cannot be read would be taken as
  // absent by the library (a kovrel_skip in it ignored), and a FIFO would
  // hang it.
  static ConfigFiles configs;
  if (auto problem = configs.ProblemFor(full)) return problem;
  const std::unique_ptr<void, int (*)(editorconfig_handle)> handle(editorconfig_handle_init(),
                                                                   editorconfig_handle_destroy);
  const std::string name = LibraryName(full);
  const int status = editorconfig_parse(name.c_str(), handle.get());
  if (status > 0) {
    return Error{std::string(editorconfig_handle_get_err_file(handle.get())) + ":" +
                 std::to_string(status) + ": cannot be read as an .editorconfig file"};
  }
  if (status < 0) return Error{std::string(".editorconfig: ") + editorconfig_get_error_msg(status)};

  std::optional<std::string> style, size, tabWidth, charset;
  FileSettings found;
  const int count = editorconfig_handle_get_name_value_count(handle.get());
  for (int i = 0; i < count; ++i) {
    const char* rawName = nullptr;
    const char* rawValue = nullptr;
    editorconfig_handle_get_name_value(handle.get(), i, &rawName, &rawValue);
    const std::string name = Lower(rawName);
    const std::string value = rawValue;
    // "unset" takes a key's effect away, as if it were not there.
    if (Lower(value) == "unset") continue;
    // A value that cannot be used, named where it stands.
    auto bad = [&](const std::string& expected) {
      return Error{configs.Where(full, name + " = " + Lower(value)) + ": " + name + " = " + value +
                   ": " + expected};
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
    found.encodingFrom = configs.Where(full, "kovrel_encoding = " + Lower(*found.encoding));
  } else if (charset) {
    if (*charset == "utf-8" || *charset == "utf-8-bom") found.encoding = *charset;
    if (*charset == "latin1") found.encoding = "ISO-8859-1";
    if (*charset == "utf-16be") found.encoding = "UTF-16BE";
    if (*charset == "utf-16le") found.encoding = "UTF-16LE";
    if (found.encoding) found.encodingFrom = configs.Where(full, "charset = " + *charset);
  }
  settings.FillFrom(found);
  return std::nullopt;
}

}  // namespace kovrel::cli
