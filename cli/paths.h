#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kovrel::cli {

// Names reach kovrel-format as UTF-8 on every system. Linux takes a name's
// bytes as they are (a name need not be UTF-8 there); Windows keeps names in
// UTF-16, and a std::string would be read in the system's ANSI code page.
inline std::filesystem::path PathOf(std::string_view utf8) {
#if defined(_WIN32)
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#else
  return std::filesystem::path(utf8);
#endif
}

inline std::string Utf8Of(const std::filesystem::path& path) {
#if defined(_WIN32)
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
#else
  return path.string();
#endif
}

// With / between the parts on every system.
inline std::string GenericUtf8Of(const std::filesystem::path& path) {
#if defined(_WIN32)
  const std::u8string name = path.generic_u8string();
  return std::string(name.begin(), name.end());
#else
  return path.generic_string();
#endif
}

}  // namespace kovrel::cli
