#include "test_support.h"

#include <gtest/gtest.h>

#include "kovrel/line_index.h"
#include "kovrel/utf8.h"
#include "line_normaliser.h"

namespace kovrel::test {

std::string ToUtf8(TextView text) {
  std::string out;
  for (char16_t unit : text) {
    if (unit < 0x80) {
      out.push_back(static_cast<char>(unit));
    } else if (unit < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (unit >> 6)));
      out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
      out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    }
  }
  return out;
}

Text FromUtf8(std::string_view utf8) {
  Text out;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      i += 1;
    } else if (lead < 0xE0) {
      out.push_back(static_cast<char16_t>(((lead & 0x1F) << 6) | (utf8[i + 1] & 0x3F)));
      i += 2;
    } else {
      out.push_back(static_cast<char16_t>(((lead & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) |
                                          (utf8[i + 2] & 0x3F)));
      i += 3;
    }
  }
  return out;
}

std::string Show(const std::vector<Text>& lines) {
  std::string out;
  for (const Text& line : lines) {
    out += '|';
    out += ToUtf8(line);
    out += "|\n";
  }
  return out;
}

TextResult FormatText(TextView input, const RunSettings& settings, const FormatHooks& hooks) {
  std::string bytes;
  AppendWtf8(input, bytes);
  const FormatResult result = Format(bytes, settings, hooks);
  TextResult text{{}, result.change};
  AppendValidUtf8(Joined(result), text.output);
  return text;
}

std::string Joined(const FormatResult& result) {
  std::string joined;
  for (const std::string& piece : result.output) joined += piece;
  return joined;
}

std::string IndentationFormatGives(std::string_view utf8, const RunSettings& settings,
                                   size_t line) {
  RunSettings one = settings;
  one.options.FormatSpaces = false;
  one.lines = {{line, line}};
  const std::string output = Joined(Format(utf8, one));
  const LineIndex lines(output);
  if (line > lines.Count()) return "?";
  const std::string_view formatted =
      std::string_view(output).substr(lines.Start(line), lines.Start(line + 1) - lines.Start(line));
  return std::string(formatted.substr(0, formatted.find_first_not_of(" \t")));
}

std::vector<Text> FormatLines(const std::vector<Text>& lines, const FormatOptions& options) {
  Text input;
  for (const Text& line : lines) input += line + u"\r\n";
  RunSettings settings;
  settings.options = options;
  settings.check = false;
  const Text output = FormatText(input, settings).output;
  std::vector<Text> out;
  for (size_t at = 0; at < output.size();) {
    const size_t end = output.find(u"\r\n", at);
    out.emplace_back(output.substr(at, end - at));
    at = end + 2;
  }
  EXPECT_GE(out.size(), 4U);
  out.resize(out.size() >= 4 ? out.size() - 4 : 0);
  return out;
}

Text Normalise(TextView line, const FormatOptions& options) {
  LineNormaliser normaliser(options);
  return Text(normaliser.ProcessLineGeneral(line));
}

}  // namespace kovrel::test
