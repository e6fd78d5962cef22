#pragma once

// What the command line asks of the system where POSIX and Windows answer
// differently: POSIX in system.cpp, Windows in system_windows.cpp.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovrel::cli {

// The program's arguments as UTF-8, as everything inside takes them (on
// Windows from the wide command line, with standard streams made binary).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// A file found in a folder, named as the folder was: on Windows with /
// where the folder was given with / only (as Git's shell and many editors
// write).
std::string NameInFolder(const std::string& folder, const std::filesystem::path& file);

// Whether an --exclude glob matches a name as fnmatch reads globs: * and ?
// (with pathname, not across a /), [set], [!set] and ranges, and \ that
// makes the next character plain.
bool ExcludeGlobMatches(std::string_view glob, std::string_view name, bool pathname);

// Whether a left-over may be ours: a regular file, not a link, owned by the
// script's owner or by us. (Windows: a regular file that is no reparse
// point; its folders are the user's own.)
bool TrustedLeftOver(const std::filesystem::path& copy, const std::filesystem::path& file);

// The command that copies a file's old content back through it (keeping
// its other links) and removes the copy, in the system's own shell.
std::string RestoreCommand(const std::string& copy, const std::string& file);

// Whether standard error goes into the same pipe or file as the formatted
// text on standard output (an editor's filter that runs "cmd 2>&1"), where a
// warning would become part of the script. A terminal shows both apart.
bool ErrorsJoinTheOutput();

// The keys that end standard input at a terminal.
extern const char* const kEndOfInputKeys;

// The path a file: URI's host and decoded path name here: a share on
// Windows (file://server/share/x is //server/share/x), nothing elsewhere; a
// drive's path (/C:/x) loses its first slash on Windows.
std::optional<std::string> PathOfUriParts(std::string_view host, std::string path);

}  // namespace kovrel::cli
