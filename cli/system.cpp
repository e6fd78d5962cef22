#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "paths.h"
#include "script_files.h"
#include "system.h"

namespace kovrel::cli {

namespace fs = std::filesystem;

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

std::string NameInFolder(const std::string&, const fs::path& file) { return Utf8Of(file); }

bool ExcludeGlobMatches(std::string_view glob, std::string_view name, bool pathname) {
  return ::fnmatch(std::string(glob).c_str(), std::string(name).c_str(),
                   pathname ? FNM_PATHNAME : 0) == 0;
}

bool TrustedLeftOver(const fs::path& copy, const fs::path& file) {
  struct stat copyStat{};
  struct stat fileStat{};
  if (::lstat(copy.c_str(), &copyStat) != 0 || !S_ISREG(copyStat.st_mode)) return false;
  if (copyStat.st_uid == ::geteuid()) return true;
  return ::stat(file.c_str(), &fileStat) == 0 && copyStat.st_uid == fileStat.st_uid;
}

namespace {

// A name as a shell command takes it.
std::string ForShell(const std::string& name) {
  const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' ||
           c == '/';
  });
  if (plain) return name;
  const std::string shown = ShownName(name);
  if (shown.starts_with("$'")) return shown;  // already quoted, control characters and all
  std::string quoted = "'";
  for (const char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::string RestoreCommand(const std::string& copy, const std::string& file) {
  return "cp -- " + ForShell(copy) + " " + ForShell(file) + " && rm -- " + ForShell(copy);
}

bool ErrorsJoinTheOutput() {
  struct stat out {};
  struct stat err {};
  if (::isatty(STDOUT_FILENO) || ::fstat(STDOUT_FILENO, &out) != 0 ||
      ::fstat(STDERR_FILENO, &err) != 0)
    return false;
  return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

const char* const kEndOfInputKeys = "Ctrl-D on a line of its own";

std::optional<std::string> PathOfUriParts(std::string_view host, std::string path) {
  if (!host.empty()) return std::nullopt;
  return path;
}

}  // namespace kovrel::cli
