#include "byte_order.h"

namespace kovrel::cli {

namespace {

// What UTF-16 or UTF-32 bytes without a byte-order mark look like: the byte
// order whose NUL bytes stand where the bytes have theirs (JASS is written in
// ASCII, whose characters put NUL bytes in the high places); nothing for
// bytes that hold no NUL byte, which are neither.
std::optional<bool> LooksLittle(std::string_view bytes, size_t width) {
  size_t low = 0;   // NUL bytes where little-endian puts the high bytes
  size_t high = 0;  // where big-endian does
  for (size_t at = 0; at + width <= bytes.size(); at += width) {
    if (bytes[at] == '\0') ++high;
    if (bytes[at + width - 1] == '\0') ++low;
  }
  if (low == 0 && high == 0) return std::nullopt;
  return low >= high;
}

}  // namespace

const char* WideEncodingName(bool utf32, bool little) {
  if (utf32) return little ? "UTF-32LE" : "UTF-32BE";
  return little ? "UTF-16LE" : "UTF-16BE";
}

std::optional<Error> ReadByteOrder(std::string_view bytes, bool utf32, bool namedLittle,
                                   const std::string& name, WideOrder& order) {
  if (bytes.starts_with("\xEF\xBB\xBF"))
    return Error{"the file begins with the byte-order mark of UTF-8, not of " + name};
  const size_t width = utf32 ? 4 : 2;
  const std::string_view littleMark = utf32 ? std::string_view("\xFF\xFE\0\0", 4) : "\xFF\xFE";
  const std::string_view bigMark = utf32 ? std::string_view("\0\0\xFE\xFF", 4) : "\xFE\xFF";
  if (bytes.starts_with(littleMark) || bytes.starts_with(bigMark)) {
    order = {width, bytes.starts_with(littleMark)};
    return std::nullopt;
  }
  order = {0, namedLittle};
  if (bytes.empty()) return std::nullopt;
  const std::string named = WideEncodingName(utf32, namedLittle);
  const std::optional<bool> looks = LooksLittle(bytes, width);
  if (!looks)
    return Error{"the file holds no NUL byte, so it is not " + named +
                 ": it looks like ASCII or UTF-8"};
  if (*looks != namedLittle)
    return Error{std::string("the file looks like ") + WideEncodingName(utf32, *looks) +
                 " (no byte-order mark), not " + named};
  return std::nullopt;
}

}  // namespace kovrel::cli
