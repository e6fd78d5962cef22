#include "codec.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "code_tokens.h"
#include "kovrel/formatter.h"
#include "kovrel/line_list.h"
#include "utf8.h"

namespace kovrel::cli {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

Text LineEndAt(std::string_view bytes, size_t at) {
  if (at >= bytes.size()) return u"\r\n";
  if (bytes[at] == '\n') return u"\n";
  return at + 1 < bytes.size() && bytes[at + 1] == '\n' ? u"\r\n" : u"\r";
}

class Utf8Codec : public Codec {
 public:
  std::string Name() const override { return "UTF-8"; }

  std::optional<DecodeError> Examine(std::string_view bytes, FileFacts& facts) override {
    prefix_ = bytes.starts_with(kUtf8Bom) ? kUtf8Bom : std::string_view();
    bytes.remove_prefix(prefix_.size());
    if (auto error = ValidateUtf8(bytes))
      return DecodeError{error->problem, error->offset + prefix_.size()};
    facts = FileFacts{};
    facts.textBegin = prefix_.size();
    facts.firstLineEnd = LineEndAt(bytes, LineEnd(bytes, 0));
    // The marker line is ASCII, and so is everything TrimText removes: look
    // at the lines that hold the marker text.
    constexpr std::string_view kMarker = "//! zinc";
    for (size_t at = bytes.find(kMarker); !facts.zinc && at != std::string_view::npos;
         at = bytes.find(kMarker, at + 1)) {
      const size_t begin = bytes.find_last_of("\r\n", at) + 1;  // npos + 1 is 0
      Text line;
      DecodeUtf8(bytes.substr(begin, LineEnd(bytes, at) - begin), line);
      facts.zinc = IsZincMarker(line);
    }
    return std::nullopt;
  }

  void ForEachLine(std::string_view bytes, const std::function<void(TextView)>& line) override {
    bytes.remove_prefix(prefix_.size());
    ForEachUtf8Line(bytes, line);
  }

  void Begin(std::string& bytes) override { bytes.assign(prefix_); }

  bool Append(TextView text, std::string& bytes) override {
    AppendUtf8(text, bytes);
    return true;
  }

  // Every character that matters to the tokens is ASCII, and UTF-8 never
  // uses ASCII bytes inside a longer sequence: the bytes compare directly.
  std::optional<size_t> FirstCodeChange(std::string_view before, std::string_view after) override {
    return cli::FirstCodeChange(before, after);
  }
  bool IsUtf8() const override { return true; }

 private:
  std::string_view prefix_;
};

class IcuCodec : public Codec {
 public:
  IcuCodec(UConverter* converter, std::string name)
      : converter_(converter), name_(std::move(name)) {}
  ~IcuCodec() override { ucnv_close(converter_); }

  std::string Name() const override { return name_; }

  std::optional<DecodeError> Examine(std::string_view bytes, FileFacts& facts) override {
    Text text;
    if (auto error = Decode(bytes, text)) return error;
    // Lines the engine leaves alone must come back byte for byte.
    std::string again;
    if (!Encode(text, again) || again != bytes) {
      const auto at = std::mismatch(again.begin(), again.end(), bytes.begin(), bytes.end());
      return DecodeError{"cannot be written back byte for byte in " + name_,
                         static_cast<size_t>(at.second - bytes.begin())};
    }
    LineList lines;
    lines.SplitLines(text);
    lines_ = std::move(lines.Items());
    facts = FileFacts{};
    const size_t at = text.find_first_of(u"\r\n");
    if (at != Text::npos) {
      facts.firstLineEnd = text[at] == u'\n'
                               ? u"\n"
                               : (at + 1 < text.size() && text[at + 1] == u'\n' ? u"\r\n" : u"\r");
    }
    facts.zinc = std::any_of(lines_.begin(), lines_.end(),
                             [](const Text& line) { return IsZincMarker(line); });
    return std::nullopt;
  }

  void ForEachLine(std::string_view, const std::function<void(TextView)>& line) override {
    for (const Text& text : lines_) line(text);
    lines_.clear();
  }

  void Begin(std::string& bytes) override { bytes.clear(); }

  bool Append(TextView text, std::string& bytes) override {
    std::string part;
    if (!Encode(text, part)) return false;
    bytes += part;
    return true;
  }

  std::optional<size_t> FirstCodeChange(std::string_view before, std::string_view after) override {
    Text a, b;
    if (Decode(before, a) || Decode(after, b)) return 1;
    return cli::FirstCodeChange(a, b);
  }

 private:
  std::optional<DecodeError> Decode(std::string_view bytes, Text& text) {
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(converter_);
    ucnv_setToUCallBack(converter_, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    text.assign(bytes.size() * 2 + 16, u'\0');
    const char* source = bytes.data();
    UChar* target = reinterpret_cast<UChar*>(text.data());
    ucnv_toUnicode(converter_, &target, target + text.size(), &source, bytes.data() + bytes.size(),
                   nullptr, true, &status);
    if (U_FAILURE(status)) {
      char invalid[32];
      int8_t length = sizeof invalid;
      UErrorCode ignored = U_ZERO_ERROR;
      ucnv_getInvalidChars(converter_, invalid, &length, &ignored);
      const auto at = static_cast<size_t>(source - bytes.data()) -
                      static_cast<size_t>(std::max<int8_t>(length, 0));
      return DecodeError{"invalid " + name_, at};
    }
    text.resize(static_cast<size_t>(reinterpret_cast<char16_t*>(target) - text.data()));
    if (const size_t nul = text.find(u'\0'); nul != Text::npos) {
      return DecodeError{"NUL character", ByteOffsetOf(bytes, nul)};
    }
    return std::nullopt;
  }

  bool Encode(TextView text, std::string& bytes) {
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(converter_);
    ucnv_setFromUCallBack(converter_, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &status);
    bytes.assign(text.size() * static_cast<size_t>(ucnv_getMaxCharSize(converter_)) + 16, '\0');
    char* target = bytes.data();
    const UChar* source = reinterpret_cast<const UChar*>(text.data());
    ucnv_fromUnicode(converter_, &target, bytes.data() + bytes.size(), &source,
                     source + text.size(), nullptr, true, &status);
    if (U_FAILURE(status)) return false;
    bytes.resize(static_cast<size_t>(target - bytes.data()));
    return true;
  }

  // Where the unit at index unit of the decoded text came from; only needed
  // for an error message, so it converts again with offsets.
  size_t ByteOffsetOf(std::string_view bytes, size_t unit) {
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(converter_);
    Text text(unit + 1, u'\0');
    std::vector<int32_t> offsets(unit + 1, 0);
    const char* source = bytes.data();
    UChar* target = reinterpret_cast<UChar*>(text.data());
    ucnv_toUnicode(converter_, &target, target + text.size(), &source, bytes.data() + bytes.size(),
                   offsets.data(), true, &status);
    return static_cast<size_t>(std::max(offsets[unit], 0));
  }

  UConverter* converter_;
  std::string name_;
  std::vector<Text> lines_;
};

bool IsUtf8Name(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.empty() || name == "utf-8" || name == "utf8";
}

}  // namespace

std::unique_ptr<Codec> Codec::Open(const std::string& name, std::string& error) {
  if (IsUtf8Name(name)) return std::make_unique<Utf8Codec>();
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(name.c_str(), &status);
  if (U_FAILURE(status) || converter == nullptr) {
    error = "unknown encoding '" + name + "'";
    return nullptr;
  }
  return std::make_unique<IcuCodec>(converter, name);
}

}  // namespace kovrel::cli
