#include "codec.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cctype>

#include "kovrel/utf8.h"

namespace kovrel::cli {

namespace {

// Units converted at a time: the whole file is never held in UTF-16.
constexpr size_t kChunk = 1 << 16;

UConverter* OpenConverter(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(name, &status);
  if (U_FAILURE(status)) return nullptr;
  status = U_ZERO_ERROR;
  ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  return converter;
}

bool IsWide(UConverterType type) {
  return type == UCNV_UTF16_BigEndian || type == UCNV_UTF16_LittleEndian || type == UCNV_UTF16 ||
         type == UCNV_UTF32_BigEndian || type == UCNV_UTF32_LittleEndian || type == UCNV_UTF32;
}

// Whether tab, line breaks and every printable byte below 0x80 but 0x5C and
// 0x7E (shown as ₩, ¥ or ‾ in some East Asian tables) read and write as
// their ASCII characters. (IBM's tables swap some control characters, which
// JASS does not give a meaning.)
bool ReadsAsciiAsAscii(UConverter* converter) {
  switch (ucnv_getType(converter)) {
    case UCNV_SBCS:
    case UCNV_DBCS:
    case UCNV_MBCS:
    case UCNV_LATIN_1:
    case UCNV_US_ASCII:
    case UCNV_UTF8:
    case UCNV_CESU8:
      break;
    default:
      return false;
  }
  for (int byte = 0; byte < 0x7F; ++byte) {
    if (byte == 0x5C || byte == 0x7E ||
        (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r'))
      continue;
    const char in = static_cast<char>(byte);
    UChar unit[4];
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(converter);
    const int32_t units = ucnv_toUChars(converter, unit, 4, &in, 1, &status);
    if (U_FAILURE(status) || units != 1 || unit[0] != byte) return false;
    char out[8];
    status = U_ZERO_ERROR;
    ucnv_reset(converter);
    const int32_t bytes = ucnv_fromUChars(converter, out, 8, unit, 1, &status);
    if (U_FAILURE(status) || bytes != 1 || out[0] != in) return false;
  }
  ucnv_reset(converter);
  return true;
}

// A byte-order mark at the start of UTF-16 or UTF-32 bytes: its length and
// the converter for the byte order it tells, or 0 and nullptr.
std::pair<size_t, const char*> MarkOf(std::string_view bytes, bool utf32) {
  if (utf32) {
    if (bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4))) return {4, "UTF-32LE"};
    if (bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4))) return {4, "UTF-32BE"};
    return {0, nullptr};
  }
  if (bytes.starts_with("\xFF\xFE")) return {2, "UTF-16LE"};
  if (bytes.starts_with("\xFE\xFF")) return {2, "UTF-16BE"};
  return {0, nullptr};
}

// What UTF-16 or UTF-32 bytes without a byte-order mark look like: the byte
// order whose NUL bytes stand where the bytes have theirs (JASS is written in
// ASCII, whose characters put NUL bytes in the high places), or nullptr for
// bytes that hold no NUL byte, which are neither.
const char* OrderOf(std::string_view bytes, bool utf32) {
  const size_t width = utf32 ? 4 : 2;
  size_t low = 0;   // NUL bytes where little-endian puts the high bytes
  size_t high = 0;  // where big-endian does
  for (size_t at = 0; at + width <= bytes.size(); at += width) {
    if (bytes[at] == '\0') ++high;
    if (bytes[at + width - 1] == '\0') ++low;
  }
  if (low == 0 && high == 0) return nullptr;
  if (utf32) return low >= high ? "UTF-32LE" : "UTF-32BE";
  return low >= high ? "UTF-16LE" : "UTF-16BE";
}

}  // namespace

bool IsUtf8Name(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.empty() || name == "utf-8" || name == "utf8";
}

std::unique_ptr<Codec> Codec::Open(const std::string& name, Error& error) {
  UConverter* converter = OpenConverter(name.c_str());
  if (converter == nullptr) {
    error = {"unknown encoding '" + name + "'"};
    return nullptr;
  }
  if (!IsWide(ucnv_getType(converter)) && !ReadsAsciiAsAscii(converter)) {
    ucnv_close(converter);
    error = {"encoding '" + name +
             "' is not supported: JASS reads the bytes of ASCII as ASCII, and this encoding "
             "gives them other meanings (UTF-16 and UTF-32 are supported)"};
    return nullptr;
  }
  return std::unique_ptr<Codec>(new Codec(name, converter));
}

Codec::Codec(std::string name, UConverter* converter)
    : name_(std::move(name)), converter_(converter) {
  const UConverterType type = ucnv_getType(converter);
  wide_ = IsWide(type);
  utf32_ = type == UCNV_UTF32 || type == UCNV_UTF32_BigEndian || type == UCNV_UTF32_LittleEndian;
  eitherOrder_ = type == UCNV_UTF16 || type == UCNV_UTF32;
}

Codec::~Codec() { ucnv_close(converter_); }

std::optional<Error> Codec::ToUtf8(std::string_view bytes, std::string& utf8, std::string& mark) {
  utf8.clear();
  mark.clear();
  // UTF-16 and UTF-32 as the file's byte-order mark says: the mark is kept
  // apart and put back, and a file without one is taken as big-endian.
  // An encoding named for the file is a claim, checked against its bytes:
  // ASCII read as UTF-16 would become one line of other characters.
  if (wide_) {
    if (bytes.starts_with("\xEF\xBB\xBF"))
      return Error{"the file begins with the byte-order mark of UTF-8, not of " + name_};
    const auto [length, order] = MarkOf(bytes, utf32_);
    const UConverterType type = ucnv_getType(converter_);
    const bool littleNamed = type == UCNV_UTF16_LittleEndian || type == UCNV_UTF32_LittleEndian;
    const char* named = eitherOrder_ ? (utf32_ ? "UTF-32BE" : "UTF-16BE")
                        : utf32_     ? (littleNamed ? "UTF-32LE" : "UTF-32BE")
                                     : (littleNamed ? "UTF-16LE" : "UTF-16BE");
    // A byte-order mark says what the file is, whatever it was named.
    const char* chosen = order != nullptr ? order : named;
    if (length > 0) {
      mark.assign(bytes.substr(0, length));
      bytes.remove_prefix(length);
    } else if (!bytes.empty()) {
      const char* looks = OrderOf(bytes, utf32_);
      if (looks == nullptr)
        return Error{std::string("the file holds no NUL byte, so it is not ") + named +
                     ": it looks like ASCII or UTF-8"};
      if (std::string_view(looks) != named)
        return Error{std::string("the file looks like ") + looks + " (no byte-order mark), not " +
                     named};
    }
    ucnv_close(converter_);
    converter_ = OpenConverter(chosen);
  }
  ucnv_reset(converter_);
  utf8.reserve(bytes.size() + bytes.size() / 4);
  // One unit more in front: a high surrogate whose pair comes with the next
  // chunk waits there.
  std::u16string units(kChunk + 1, u'\0');
  std::vector<int32_t> offsets(kChunk);
  const char* source = bytes.data();
  const char* const end = bytes.data() + bytes.size();
  bool pending = false;
  for (;;) {
    const char* const chunk = source;
    UChar* const first = reinterpret_cast<UChar*>(units.data() + 1);
    UChar* target = first;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(converter_, &target, target + kChunk, &source, end, offsets.data(), true,
                   &status);
    const auto count = static_cast<size_t>(target - first);
    for (size_t i = 0; i < count; ++i) {
      const int32_t from = offsets[i];
      const size_t at =
          static_cast<size_t>(chunk - bytes.data()) + static_cast<size_t>(std::max(from, 0));
      if (units[i + 1] == 0) return Error{"NUL character", at + mark.size()};
      // A byte 0x5C of its own is a backslash to JASS.
      if (!wide_ && from >= 0 && chunk[from] == '\\') units[i + 1] = u'\\';
    }
    std::u16string_view decoded(units.data() + (pending ? 0 : 1), count + (pending ? 1 : 0));
    pending = status == U_BUFFER_OVERFLOW_ERROR && !decoded.empty() && decoded.back() >= 0xD800 &&
              decoded.back() <= 0xDBFF;
    if (pending) {
      units[0] = decoded.back();
      decoded.remove_suffix(1);
    }
    // A lone surrogate becomes U+FFFD.
    AppendUtf8(decoded, utf8);
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
    if (U_FAILURE(status)) {
      char invalid[32];
      int8_t length = sizeof invalid;
      UErrorCode ignored = U_ZERO_ERROR;
      ucnv_getInvalidChars(converter_, invalid, &length, &ignored);
      const auto at = static_cast<size_t>(source - bytes.data()) -
                      static_cast<size_t>(std::max<int8_t>(length, 0));
      return Error{"invalid " + name_, at + mark.size()};
    }
    break;
  }
  // Lines the engine leaves alone must come back byte for byte. Compared
  // as they are encoded, without a second copy of the file.
  size_t same = 0;
  bool differs = false;
  const bool encoded = Encode(utf8, [&](std::string_view out) {
    const size_t common = std::min(out.size(), bytes.size() - std::min(same, bytes.size()));
    const auto at = std::mismatch(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(common),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(same));
    if (!differs &&
        (at.first != out.begin() + static_cast<std::ptrdiff_t>(common) || common < out.size())) {
      differs = true;
      same += static_cast<size_t>(at.first - out.begin());
    }
    if (!differs) same += out.size();
  });
  if (!encoded || differs || same != bytes.size()) {
    return Error{"cannot be written back byte for byte in " + name_, same + mark.size()};
  }
  return std::nullopt;
}

template <class Sink>
bool Codec::Encode(std::string_view utf8, Sink&& sink) {
  ucnv_resetFromUnicode(converter_);
  std::u16string units;
  std::string buffer;
  // A backslash is written as the byte 0x5C: converted in runs between them.
  auto convert = [&](std::u16string_view run) {
    const size_t room = run.size() * static_cast<size_t>(ucnv_getMaxCharSize(converter_)) + 16;
    buffer.resize(room);
    char* target = buffer.data();
    const UChar* source = reinterpret_cast<const UChar*>(run.data());
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(converter_, &target, buffer.data() + buffer.size(), &source,
                     source + run.size(), nullptr, true, &status);
    if (U_FAILURE(status)) return false;
    sink(std::string_view(buffer.data(), static_cast<size_t>(target - buffer.data())));
    return true;
  };
  for (size_t begin = 0; begin < utf8.size();) {
    // A slice that ends between characters.
    size_t end = std::min(begin + kChunk, utf8.size());
    while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
    units.clear();
    AppendValidUtf8(utf8.substr(begin, end - begin), units);
    begin = end;
    if (wide_) {
      if (!convert(units)) return false;
      continue;
    }
    size_t from = 0;
    for (size_t at = units.find(u'\\'); at != std::u16string::npos; at = units.find(u'\\', from)) {
      if (!convert(std::u16string_view(units).substr(from, at - from))) return false;
      sink(std::string_view("\\"));
      from = at + 1;
    }
    if (!convert(std::u16string_view(units).substr(from))) return false;
  }
  return true;
}

bool Codec::FromUtf8(std::vector<std::string>& pieces, std::string& bytes) {
  bytes.clear();
  size_t size = 0;
  for (const std::string& piece : pieces) size += piece.size();
  // Room for the most the encoding can take, so that the buffer is never
  // copied as it grows; pages never written cost no memory.
  bytes.reserve(size * static_cast<size_t>(std::min<int8_t>(ucnv_getMaxCharSize(converter_), 4)));
  for (std::string& piece : pieces) {
    if (!Encode(piece, [&](std::string_view out) { bytes += out; })) return false;
    std::string().swap(piece);
  }
  return true;
}

}  // namespace kovrel::cli
