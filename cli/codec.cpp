#include "codec.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace kovrel::cli {

bool IsUtf8Name(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.empty() || name == "utf-8" || name == "utf8";
}

std::unique_ptr<Codec> Codec::Open(const std::string& name, Error& error) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(name.c_str(), &status);
  if (U_FAILURE(status) || converter == nullptr) {
    error = {"unknown encoding '" + name + "'"};
    return nullptr;
  }
  return std::unique_ptr<Codec>(new Codec(converter, name));
}

Codec::~Codec() { ucnv_close(converter_); }

std::optional<Error> Codec::Decode(std::string_view bytes, Text& text) {
  if (auto error = DecodeOnly(bytes, text)) return error;
  std::string again;
  if (!Encode(text, again) || again != bytes) {
    const auto at = std::mismatch(again.begin(), again.end(), bytes.begin(), bytes.end());
    return Error{"cannot be written back byte for byte in " + name_ + " at byte offset " +
                 std::to_string(at.second - bytes.begin())};
  }
  return std::nullopt;
}

std::optional<Error> Codec::DecodeOnly(std::string_view bytes, Text& text) {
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
    return Error{"invalid " + name_ + " at byte offset " + std::to_string(at)};
  }
  text.resize(static_cast<size_t>(reinterpret_cast<char16_t*>(target) - text.data()));
  if (const size_t nul = text.find(u'\0'); nul != Text::npos) {
    return Error{"NUL character at byte offset " + std::to_string(ByteOffsetOf(bytes, nul))};
  }
  return std::nullopt;
}

bool Codec::Encode(TextView text, std::string& bytes) {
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

// Where the unit at index unit of the decoded text came from; only needed
// for an error message, so it converts again with offsets.
size_t Codec::ByteOffsetOf(std::string_view bytes, size_t unit) {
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

}  // namespace kovrel::cli
