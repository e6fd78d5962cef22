#include "windows_system.h"

// windows.h first: shellapi.h builds on it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace kovrel::cli {

std::wstring WideOf(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int units = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring out(static_cast<size_t>(units), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), units);
  return out;
}

std::string Utf8OfWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int bytes =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), bytes, nullptr, nullptr);
  return out;
}

std::vector<std::string> Utf8Arguments() {
  int count = 0;
  LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(Utf8OfWide(arguments[i]));
  ::LocalFree(arguments);
  return out;
}

namespace {

// The console's code pages as they were, given back at the end: the
// console outlives the program.
UINT consoleInput = 0;
UINT consoleOutput = 0;

}  // namespace

void RestoreConsole() {
  if (consoleInput != 0) ::SetConsoleCP(consoleInput);
  if (consoleOutput != 0) ::SetConsoleOutputCP(consoleOutput);
}

void UseBinaryStreams() {
  // A console's input stays in text mode, where Ctrl-Z ends it and its
  // CR LF become LF, as a script typed there is meant.
  for (const int fd : {0, 1, 2}) {
    if (fd != 0 || !::_isatty(0)) ::_setmode(fd, _O_BINARY);
  }
  consoleInput = ::GetConsoleCP();
  consoleOutput = ::GetConsoleOutputCP();
  if (consoleInput != 0 || consoleOutput != 0) {
    ::SetConsoleCP(CP_UTF8);
    ::SetConsoleOutputCP(CP_UTF8);
    std::atexit(RestoreConsole);
  }
  // --color's escapes, where the console takes them (Windows 10 and later).
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (::GetConsoleMode(out, &mode))
    ::SetConsoleMode(out, mode | 0x0004 /* ENABLE_VIRTUAL_TERMINAL_PROCESSING */);
}

std::wstring LongPath(const std::filesystem::path& path) {
  if (path.native().starts_with(L"\\\\?\\")) return path.native();
  // A full name with \ only: some calls (ReplaceFileW among them) take no
  // other form, and the prefix below takes none either. (GetFullPathNameW
  // itself, as std::filesystem::absolute does not, takes names of any
  // length.)
  std::wstring given = path.native();
  std::replace(given.begin(), given.end(), L'/', L'\\');
  const DWORD size = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path.native();
  std::wstring name(size, L'\0');
  const DWORD length = ::GetFullPathNameW(given.c_str(), size, name.data(), nullptr);
  if (length == 0 || length >= size) return path.native();
  name.resize(length);
  if (name.size() < MAX_PATH - 12) return name;
  // \\server\share\... becomes \\?\UNC\server\share\...
  if (name.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + name.substr(2);
  return L"\\\\?\\" + name;
}

std::string ErrorText(unsigned long code) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<LPWSTR>(&text),
      0, nullptr);
  std::string out =
      length > 0 ? Utf8OfWide(std::wstring_view(text, length)) : "error " + std::to_string(code);
  if (text != nullptr) ::LocalFree(text);
  // One line, without the closing full stop and line break.
  while (!out.empty() &&
         (out.back() == '\n' || out.back() == '\r' || out.back() == '.' || out.back() == ' '))
    out.pop_back();
  for (char& c : out) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

std::string LastErrorText() { return ErrorText(::GetLastError()); }

}  // namespace kovrel::cli
