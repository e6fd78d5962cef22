#pragma once

// What kovrel-format needs of Windows besides files: its arguments and
// messages in UTF-8, names in the form every call takes, and standard
// streams that pass bytes as they are.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kovrel::cli {

std::wstring WideOf(std::string_view utf8);
std::string Utf8OfWide(std::wstring_view text);

// The command line as UTF-8, whatever the system's ANSI code page.
std::vector<std::string> Utf8Arguments();

// Standard input, output and error in binary mode: no CR added before an
// LF, no Ctrl-Z taken for the end (but where a person types into a
// console). A console reads and shows UTF-8.
void UseBinaryStreams();
// Gives the console back its code pages; at the end, however it comes.
void RestoreConsole();

// The full name, with the \\?\ prefix where it is long: the prefix lifts
// the 260-character limit.
std::wstring LongPath(const std::filesystem::path& path);

// The text of GetLastError()'s error, in UTF-8, on one line.
std::string LastErrorText();
std::string ErrorText(unsigned long code);

}  // namespace kovrel::cli
