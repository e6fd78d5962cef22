// Encodings on Windows: the system's code pages for the encodings that keep
// the bytes of ASCII, and UTF-16 and UTF-32 read and written here. What is
// taken and what is refused is what the ICU build on Linux takes and refuses.

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <utility>

#include "byte_order.h"
#include "codec.h"
#include "kovrel/utf8.h"

namespace kovrel::cli {

namespace {

std::string Lower(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// The code page of an encoding's name: "windows-1252", "cp1252", "ibm437",
// a number, or one of the common names of the East Asian encodings and the
// ISO 8859 family. 0 for a name Windows has no code page for.
unsigned CodePageOf(const std::string& given) {
  const std::string name = Lower(given);
  static const std::pair<const char*, unsigned> kNames[] = {
      {"gbk", 936},           {"gb2312", 936},       {"cp936", 936},        {"gb18030", 54936},
      {"big5", 950},          {"shift_jis", 932},    {"sjis", 932},         {"shift-jis", 932},
      {"ms_kanji", 932},      {"windows-31j", 932},  {"euc-kr", 51949},     {"ks_c_5601-1987", 949},
      {"uhc", 949},           {"euc-jp", 20932},     {"koi8-r", 20866},     {"koi8-u", 21866},
      {"us-ascii", 20127},    {"ascii", 20127},      {"latin1", 28591},     {"iso-8859-1", 28591},
      {"iso-8859-2", 28592},  {"iso-8859-5", 28595}, {"iso-8859-7", 28597}, {"iso-8859-9", 28599},
      {"iso-8859-15", 28605}, {"macintosh", 10000},  {"utf-7", 65000},      {"utf7", 65000},
  };
  for (const auto& [known, page] : kNames) {
    if (name == known) return page;
  }
  std::string_view digits = name;
  for (const std::string_view prefix : {"windows-", "ibm-", "cp", "ibm", "ms"}) {
    if (digits.starts_with(prefix)) {
      digits.remove_prefix(prefix.size());
      break;
    }
  }
  if (digits.empty() || digits.size() > 5 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  return static_cast<unsigned>(std::stoul(std::string(digits)));
}

// Code pages whose conversions take no flags (Windows refuses them there);
// for these the comparison of the bytes written back catches what the
// flags would.
bool TakesNoFlags(unsigned page) {
  return page == 42 || page == 52936 || page == 54936 || page == 65000 ||
         (page >= 50220 && page <= 50229) || (page >= 57002 && page <= 57011);
}

// Bytes in a code page to UTF-16; empty for bytes that are not valid there.
std::wstring Widen(unsigned page, std::string_view bytes) {
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  const DWORD flags = TakesNoFlags(page) ? 0 : MB_ERR_INVALID_CHARS;
  const int units = ::MultiByteToWideChar(page, flags, bytes.data(), size, nullptr, 0);
  if (units <= 0) return {};
  std::wstring out(static_cast<size_t>(units), L'\0');
  ::MultiByteToWideChar(page, flags, bytes.data(), size, out.data(), units);
  return out;
}

// The bytes of UTF-16 text in a code page; false when a character has no
// form there (no best fit: a lookalike would change the script).
bool Narrow(unsigned page, std::wstring_view text, std::string& out) {
  out.clear();
  if (text.empty()) return true;
  const int size = static_cast<int>(text.size());
  BOOL lossy = FALSE;
  const bool plain = TakesNoFlags(page);
  const DWORD flags = plain ? 0 : WC_NO_BEST_FIT_CHARS;
  const int bytes = ::WideCharToMultiByte(page, flags, text.data(), size, nullptr, 0, nullptr,
                                          plain ? nullptr : &lossy);
  if (bytes <= 0 || lossy) return false;
  out.resize(static_cast<size_t>(bytes));
  ::WideCharToMultiByte(page, flags, text.data(), size, out.data(), bytes, nullptr,
                        plain ? nullptr : &lossy);
  return !lossy;
}

// Whether tab, line breaks and every printable byte below 0x80 read and
// write as their ASCII characters.
bool ReadsAsciiAsAscii(unsigned page) {
  for (int byte = 0; byte < 0x7F; ++byte) {
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') continue;
    const char in = static_cast<char>(byte);
    const std::wstring unit = Widen(page, std::string_view(&in, 1));
    if (unit.size() != 1 || unit[0] != static_cast<wchar_t>(byte)) return false;
    std::string out;
    if (!Narrow(page, unit, out) || out.size() != 1 || out[0] != in) return false;
  }
  // UTF-7 keeps ASCII's letters but gives '+' a meaning of its own.
  return page != 65000;
}

enum class Order { Either, Little, Big };

struct WideName {
  bool utf32;
  Order order;
};

std::optional<WideName> WideNameOf(const std::string& given) {
  std::string name = Lower(given);
  std::erase(name, '-');
  std::erase(name, '_');
  if (name == "utf16") return WideName{false, Order::Either};
  if (name == "utf16le") return WideName{false, Order::Little};
  if (name == "utf16be") return WideName{false, Order::Big};
  if (name == "utf32") return WideName{true, Order::Either};
  if (name == "utf32le") return WideName{true, Order::Little};
  if (name == "utf32be") return WideName{true, Order::Big};
  if (name == "ucs2") return WideName{false, Order::Either};
  return std::nullopt;
}

uint32_t UnitAt(std::string_view bytes, size_t at, size_t width, bool little) {
  uint32_t value = 0;
  for (size_t k = 0; k < width; ++k) {
    const auto byte = static_cast<unsigned char>(bytes[at + (little ? width - 1 - k : k)]);
    value = value << 8 | byte;
  }
  return value;
}

void PutUnit(uint32_t value, size_t width, bool little, std::string& out) {
  for (size_t k = 0; k < width; ++k) {
    const size_t shift = 8 * (little ? k : width - 1 - k);
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
}

}  // namespace

bool IsUtf8Name(std::string name) {
  name = Lower(std::move(name));
  return name.empty() || name == "utf-8" || name == "utf8";
}

std::unique_ptr<Codec> Codec::Open(const std::string& name, Error& error) {
  if (const auto wide = WideNameOf(name)) {
    auto codec = std::unique_ptr<Codec>(new Codec(name, 0));
    codec->wide_ = true;
    codec->utf32_ = wide->utf32;
    codec->eitherOrder_ = wide->order == Order::Either;
    codec->little_ = wide->order == Order::Little;
    return codec;
  }
  const unsigned page = CodePageOf(name);
  CPINFO info{};
  if (page == 0 || page == CP_UTF8 || !::IsValidCodePage(page) || !::GetCPInfo(page, &info)) {
    error = {"unknown encoding '" + name + "'"};
    return nullptr;
  }
  if (!ReadsAsciiAsAscii(page)) {
    error = {"encoding '" + name +
             "' is not supported: JASS reads the bytes of ASCII as ASCII, and this encoding "
             "gives them other meanings (UTF-16 and UTF-32 are supported)"};
    return nullptr;
  }
  auto codec = std::unique_ptr<Codec>(new Codec(name, page));
  codec->maxCharSize_ = std::max<unsigned>(1, info.MaxCharSize);
  return codec;
}

Codec::Codec(std::string name, unsigned codePage)
    : name_(std::move(name)),
      codePage_(codePage),
      wide_(false),
      utf32_(false),
      eitherOrder_(false) {}

Codec::~Codec() = default;

std::optional<Error> Codec::ToUtf8(std::string_view bytes, std::string& utf8, std::string& mark) {
  utf8.clear();
  mark.clear();
  if (wide_) {
    WideOrder order;
    if (auto problem = ReadByteOrder(bytes, utf32_, !eitherOrder_ && little_, name_, order))
      return problem;
    mark.assign(bytes.substr(0, order.markLength));
    little_ = order.little;
    return DecodeWide(bytes.substr(order.markLength), order.markLength, utf8);
  }

  if (const size_t nul = bytes.find('\0'); nul != std::string_view::npos)
    return Error{"NUL character", nul};
  const std::wstring units = Widen(codePage_, bytes);
  if (units.empty() && !bytes.empty()) {
    // Where the first bad byte is: the longest start that converts.
    size_t good = 0;
    size_t bad = bytes.size();
    while (bad - good > 1) {
      const size_t middle = good + (bad - good) / 2;
      if (!Widen(codePage_, bytes.substr(0, middle)).empty()) {
        good = middle;
      } else {
        bad = middle;
      }
    }
    return Error{"invalid " + name_, good};
  }
  AppendUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(units.data()), units.size()),
             utf8);
  // Lines the engine leaves alone must come back byte for byte.
  std::string back;
  if (!Narrow(codePage_, units, back) || back != bytes) {
    const auto at = std::mismatch(back.begin(), back.end(), bytes.begin(), bytes.end());
    return Error{"cannot be written back byte for byte in " + name_,
                 static_cast<size_t>(at.second - bytes.begin())};
  }
  return std::nullopt;
}

std::optional<Error> Codec::DecodeWide(std::string_view bytes, size_t offset, std::string& utf8) {
  const size_t width = utf32_ ? 4 : 2;
  if (bytes.size() % width != 0)
    return Error{"invalid " + name_ + ": the file ends inside a character",
                 offset + bytes.size() / width * width};
  std::u16string units;
  units.reserve(bytes.size() / width);
  for (size_t at = 0; at < bytes.size(); at += width) {
    const uint32_t value = UnitAt(bytes, at, width, little_);
    if (value == 0) return Error{"NUL character", offset + at};
    if (utf32_) {
      if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return Error{"invalid " + name_, offset + at};
      if (value >= 0x10000) {
        units.push_back(static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10)));
        units.push_back(static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF)));
      } else {
        units.push_back(static_cast<char16_t>(value));
      }
      continue;
    }
    // A surrogate must come in a pair.
    if (value >= 0xD800 && value <= 0xDBFF) {
      const bool paired = at + 2 * width <= bytes.size() &&
                          UnitAt(bytes, at + width, width, little_) >= 0xDC00 &&
                          UnitAt(bytes, at + width, width, little_) <= 0xDFFF;
      if (!paired) return Error{"invalid " + name_, offset + at};
      units.push_back(static_cast<char16_t>(value));
      units.push_back(static_cast<char16_t>(UnitAt(bytes, at + width, width, little_)));
      at += width;
      continue;
    }
    if (value >= 0xDC00 && value <= 0xDFFF) return Error{"invalid " + name_, offset + at};
    units.push_back(static_cast<char16_t>(value));
  }
  utf8.reserve(units.size() + units.size() / 4);
  AppendUtf8(units, utf8);
  return std::nullopt;
}

bool Codec::FromUtf8(std::vector<std::string>& pieces, std::string& bytes) {
  bytes.clear();
  size_t size = 0;
  for (const std::string& piece : pieces) size += piece.size();
  bytes.reserve(wide_ ? size * (utf32_ ? 4 : 2) : size * std::min<size_t>(maxCharSize_, 4));
  std::u16string units;
  std::string narrow;
  for (std::string& piece : pieces) {
    units.clear();
    AppendValidUtf8(piece, units);
    std::string().swap(piece);
    if (!wide_) {
      if (!Narrow(codePage_,
                  std::wstring_view(reinterpret_cast<const wchar_t*>(units.data()), units.size()),
                  narrow))
        return false;
      bytes += narrow;
      continue;
    }
    const size_t width = utf32_ ? 4 : 2;
    for (size_t i = 0; i < units.size(); ++i) {
      uint32_t value = units[i];
      if (utf32_ && value >= 0xD800 && value <= 0xDBFF && i + 1 < units.size()) {
        value = 0x10000 + ((value - 0xD800) << 10) + (units[i + 1] - 0xDC00);
        ++i;
      }
      PutUnit(value, width, little_, bytes);
    }
  }
  return true;
}

}  // namespace kovrel::cli
