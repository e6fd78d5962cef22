#include "utf8.h"

namespace kovrel::cli {

namespace {

// Decodes bytes[from, to) onto out; offsets in errors count from bytes.
std::optional<DecodeError> DecodeRange(std::string_view bytes, size_t from, size_t to, Text& out) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = to;
  size_t i = from;
  while (i < size) {
    const unsigned char lead = data[i];
    if (lead < 0x80) {
      if (lead == 0) return DecodeError{"NUL character", i};
      out.push_back(lead);
      ++i;
      continue;
    }
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1, cp = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, cp = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3, cp = lead & 0x07, min = 0x10000;
    } else {
      return DecodeError{"invalid UTF-8", i};
    }
    if (size - i <= static_cast<size_t>(extra)) return DecodeError{"invalid UTF-8", i};
    for (int k = 1; k <= extra; ++k) {
      const unsigned char next = data[i + k];
      if ((next & 0xC0) != 0x80) return DecodeError{"invalid UTF-8", i};
      cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return DecodeError{"invalid UTF-8", i};
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += static_cast<size_t>(extra) + 1;
  }
  return std::nullopt;
}

}  // namespace

std::optional<DecodeError> DecodeUtf8(std::string_view bytes, Text& out) {
  out.clear();
  out.reserve(bytes.size());
  return DecodeRange(bytes, 0, bytes.size(), out);
}

std::optional<DecodeError> DecodeUtf8Lines(std::string_view bytes, std::vector<Text>& lines,
                                           Text& firstLineEnd) {
  lines.clear();
  firstLineEnd = u"\r\n";
  bool firstBreak = true;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = bytes.size();
    Text& line = lines.emplace_back();
    line.reserve(end - pos);
    if (auto error = DecodeRange(bytes, pos, end, line)) return error;
    if (end == bytes.size()) break;
    const bool crlf = bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
    if (firstBreak) {
      firstLineEnd = crlf ? u"\r\n" : (bytes[end] == '\r' ? u"\r" : u"\n");
      firstBreak = false;
    }
    pos = end + (crlf ? 2 : 1);
  }
  return std::nullopt;
}

void AppendUtf8(TextView text, std::string& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // a lone surrogate has no UTF-8 form
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
}

}  // namespace kovrel::cli
