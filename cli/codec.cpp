#include "codec.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cctype>

#include "byte_order.h"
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
  // apart and put back.
  if (wide_) {
    const UConverterType type = ucnv_getType(converter_);
    const bool littleNamed = type == UCNV_UTF16_LittleEndian || type == UCNV_UTF32_LittleEndian;
    WideOrder order;
    if (auto problem = ReadByteOrder(bytes, utf32_, littleNamed, name_, order)) return problem;
    mark.assign(bytes.substr(0, order.markLength));
    bytes.remove_prefix(order.markLength);
    ucnv_close(converter_);
    converter_ = OpenConverter(WideEncodingName(utf32_, order.little));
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
