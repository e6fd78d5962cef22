#include "codec.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "utf8.h"

namespace kovrel::cli {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

class Utf8Codec : public Codec {
 public:
  std::optional<DecodeError> Decode(std::string_view bytes, Text& text) override {
    prefix.clear();
    if (bytes.starts_with(kUtf8Bom)) {
      prefix = kUtf8Bom;
      bytes.remove_prefix(kUtf8Bom.size());
    }
    if (auto error = DecodeUtf8(bytes, text)) {
      return DecodeError{error->problem, error->offset + prefix.size()};
    }
    return std::nullopt;
  }
  bool Encode(TextView text, std::string& bytes) override {
    bytes = prefix;
    AppendUtf8(text, bytes);
    return true;
  }
  std::string Name() const override { return "UTF-8"; }
  bool AlwaysRoundTrips() const override { return true; }
};

class IcuCodec : public Codec {
 public:
  IcuCodec(UConverter* converter, std::string name) : converter_(converter), name_(std::move(name)) {}
  ~IcuCodec() override { ucnv_close(converter_); }

  std::optional<DecodeError> Decode(std::string_view bytes, Text& text) override {
    prefix.clear();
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

  std::string Name() const override { return name_; }
  bool AlwaysRoundTrips() const override { return false; }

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
