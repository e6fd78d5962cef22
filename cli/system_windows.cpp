#include <windows.h>

#include <io.h>

#include <cctype>
#include <string>

#include "file_reading.h"
#include "paths.h"
#include "system.h"
#include "windows_system.h"

namespace kovrel::cli {

namespace fs = std::filesystem;

std::vector<std::string> ProgramArguments(int, char**) {
  UseBinaryStreams();
  return Utf8Arguments();
}

std::string NameInFolder(const std::string& folder, const fs::path& file) {
  if (folder.find('/') != std::string::npos && folder.find('\\') == std::string::npos)
    return GenericUtf8Of(file);
  return Utf8Of(file);
}

// Windows has no fnmatch: its reading, by hand.
bool ExcludeGlobMatches(std::string_view glob, std::string_view name, bool pathname) {
  size_t g = 0;
  size_t n = 0;
  size_t starG = std::string_view::npos;
  size_t starN = 0;
  while (n < name.size()) {
    bool matched = false;
    if (g < glob.size()) {
      const char c = glob[g];
      if (c == '*') {
        starG = g++;
        starN = n;
        continue;
      }
      if (c == '?' && !(pathname && name[n] == '/')) {
        ++g;
        ++n;
        continue;
      }
      if (c == '[') {
        size_t at = g + 1;
        const bool negated = at < glob.size() && (glob[at] == '!' || glob[at] == '^');
        if (negated) ++at;
        bool inside = false;
        bool first = true;
        while (at < glob.size() && (first || glob[at] != ']')) {
          first = false;
          const char low = glob[at];
          char high = low;
          if (at + 2 < glob.size() && glob[at + 1] == '-' && glob[at + 2] != ']') {
            high = glob[at + 2];
            at += 2;
          }
          if (name[n] >= low && name[n] <= high) inside = true;
          ++at;
        }
        if (at < glob.size() && inside != negated && !(pathname && name[n] == '/')) {
          g = at + 1;
          ++n;
          continue;
        }
        if (at >= glob.size() && name[n] == '[') matched = true;  // no closing ]: a plain [
      } else {
        const char plain = c == '\\' && g + 1 < glob.size() ? glob[g + 1] : c;
        if (plain == name[n]) {
          g += c == '\\' && g + 1 < glob.size() ? 2 : 1;
          ++n;
          continue;
        }
      }
      if (matched) {
        ++g;
        ++n;
        continue;
      }
    }
    // Back to the last star, which takes one more character.
    if (starG == std::string_view::npos || (pathname && name[starN] == '/')) return false;
    g = starG + 1;
    n = ++starN;
  }
  while (g < glob.size() && glob[g] == '*') ++g;
  return g == glob.size();
}

bool TrustedLeftOver(const fs::path& copy, const fs::path&) {
  std::error_code ec;
  return fs::symlink_status(copy, ec).type() == fs::file_type::regular;
}

std::string RestoreCommand(const std::string& copy, const std::string& file) {
  return "copy /b /y \"" + copy + "\" \"" + file + "\" && del \"" + copy + "\"";
}

bool ErrorsJoinTheOutput() {
  // Two handles of one pipe or file (Windows 10 and later can tell).
  using Compare = BOOL(WINAPI*)(HANDLE, HANDLE);
  const auto compare = reinterpret_cast<Compare>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernelbase.dll"), "CompareObjectHandles")));
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  if (::isatty(STDOUT_FILENO) || out == nullptr || err == nullptr || out == INVALID_HANDLE_VALUE ||
      err == INVALID_HANDLE_VALUE)
    return false;
  if (out == err || (compare != nullptr && compare(out, err))) return true;
  // Two handles of one file, opened apart: the same file.
  FileIdentity outFile;
  FileIdentity errFile;
  return ::GetFileType(out) == FILE_TYPE_DISK && IdentityOfHandle(out, outFile) &&
         IdentityOfHandle(err, errFile) && outFile.volume == errFile.volume &&
         outFile.index == errFile.index;
}

const char* const kEndOfInputKeys = "Ctrl-Z and Enter on a line of its own";

std::optional<std::string> PathOfUriParts(std::string_view host, std::string path) {
  // A share: file://server/share/x is \\server\share\x.
  if (!host.empty()) path = "//" + std::string(host) + path;
  // file:///C:/x (the colon maybe written %3A) names C:/x.
  if (path.size() >= 3 && path[0] == '/' && std::isalpha(static_cast<unsigned char>(path[1])) &&
      path[2] == ':')
    path.erase(0, 1);
  return path;
}

}  // namespace kovrel::cli
