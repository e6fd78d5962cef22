#include "codec.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "code_tokens.h"
#include "kovrel/line_list.h"
#include "utf8.h"

namespace kovrel::cli {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

class Utf8Codec : public Codec {
 public:
  std::string Name() const override { return "UTF-8"; }

  std::optional<DecodeError> DecodeLines(std::string_view bytes, std::vector<Text>& lines,
                                         Text& firstLineEnd) override {
    prefix_.clear();
    if (bytes.starts_with(kUtf8Bom)) {
      prefix_ = kUtf8Bom;
      bytes.remove_prefix(kUtf8Bom.size());
    }
    if (auto error = DecodeUtf8Lines(bytes, lines, firstLineEnd)) {
      return DecodeError{error->problem, error->offset + prefix_.size()};
    }
    return std::nullopt;
  }

  bool EncodeLines(std::vector<Text>& lines, TextView lineEnd, std::string& bytes) override {
    size_t size = prefix_.size();
    for (const Text& line : lines) size += line.size() + lineEnd.size();
    bytes.clear();
    bytes.reserve(size + size / 8);
    bytes = prefix_;
    for (Text& line : lines) {
      AppendUtf8(line, bytes);
      AppendUtf8(lineEnd, bytes);
      Text().swap(line);
    }
    return true;
  }

  // Every character that matters to the tokens is ASCII, and UTF-8 never
  // uses ASCII bytes inside a longer sequence: the bytes compare directly.
  std::optional<size_t> FirstCodeChange(std::string_view before, std::string_view after) override {
    return cli::FirstCodeChange(before, after);
  }

 protected:
  std::optional<DecodeError> Decode(std::string_view bytes, Text& text) override {
    return DecodeUtf8(bytes, text);
  }
  bool Encode(TextView text, std::string& bytes) override {
    bytes.clear();
    AppendUtf8(text, bytes);
    return true;
  }

 private:
  std::string prefix_;
};

class IcuCodec : public Codec {
 public:
  IcuCodec(UConverter* converter, std::string name) : converter_(converter), name_(std::move(name)) {}
  ~IcuCodec() override { ucnv_close(converter_); }

  std::string Name() const override { return name_; }

 protected:
  std::optional<DecodeError> Decode(std::string_view bytes, Text& text) override {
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
      const auto at = static_cast<size_t>(source - bytes.data()) - static_cast<size_t>(std::max<int8_t>(length, 0));
      return DecodeError{"invalid " + name_, at};
    }
    text.resize(static_cast<size_t>(reinterpret_cast<char16_t*>(target) - text.data()));
    if (const size_t nul = text.find(u'\0'); nul != Text::npos) {
      return DecodeError{"NUL character", ByteOffsetOf(bytes, nul)};
    }
    return std::nullopt;
  }

  bool Encode(TextView text, std::string& bytes) override {
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(converter_);
    ucnv_setFromUCallBack(converter_, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    bytes.assign(text.size() * static_cast<size_t>(ucnv_getMaxCharSize(converter_)) + 16, '\0');
    char* target = bytes.data();
    const UChar* source = reinterpret_cast<const UChar*>(text.data());
    ucnv_fromUnicode(converter_, &target, bytes.data() + bytes.size(), &source, source + text.size(),
                     nullptr, true, &status);
    if (U_FAILURE(status)) return false;
    bytes.resize(static_cast<size_t>(target - bytes.data()));
    return true;
  }


 private:
  // Where the unit at index unit of the decoded text came from; only needed
  // for an error message, so it converts again with offsets.
  size_t ByteOffsetOf(std::string_view bytes, size_t unit) {
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(converter_);
    std::u16string text(unit + 1, u'\0');
    std::vector<int32_t> offsets(unit + 1, 0);
    const char* source = bytes.data();
    UChar* target = reinterpret_cast<UChar*>(text.data());
    ucnv_toUnicode(converter_, &target, target + text.size(), &source, bytes.data() + bytes.size(),
                   offsets.data(), true, &status);
    return static_cast<size_t>(std::max(offsets[unit], 0));
  }

  UConverter* converter_;
  std::string name_;
};

bool IsUtf8Name(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.empty() || name == "utf-8" || name == "utf8";
}

}  // namespace

std::optional<DecodeError> Codec::DecodeLines(std::string_view bytes, std::vector<Text>& lines,
                                              Text& firstLineEnd) {
  Text text;
  if (auto error = Decode(bytes, text)) return error;
  // Lines the engine leaves alone must come back byte for byte.
  std::string again;
  if (!Encode(text, again) || again != bytes) {
    size_t at = 0;
    while (at < again.size() && at < bytes.size() && again[at] == bytes[at]) ++at;
    return DecodeError{"cannot be written back byte for byte in " + Name(), at};
  }
  const size_t at = text.find_first_of(u"\r\n");
  firstLineEnd = at == Text::npos || (text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n')
                     ? u"\r\n"
                     : Text(1, text[at]);
  LineList list;
  list.SplitLines(text);
  lines = std::move(list.Items());
  return std::nullopt;
}

bool Codec::EncodeLines(std::vector<Text>& lines, TextView lineEnd, std::string& bytes) {
  Text text;
  for (Text& line : lines) {
    text += line;
    text += lineEnd;
    Text().swap(line);
  }
  return Encode(text, bytes);
}

std::optional<size_t> Codec::FirstCodeChange(std::string_view before, std::string_view after) {
  Text a, b;
  if (Decode(before, a) || Decode(after, b)) return 1;
  return cli::FirstCodeChange(a, b);
}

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
