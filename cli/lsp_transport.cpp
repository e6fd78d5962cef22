#include "lsp_transport.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iostream>

namespace kovrel::cli {

void Log(const std::string& message) { std::cerr << "kovrel-format: " << message << std::endl; }

bool MessageReader::Fill(int timeoutMs) {
  if (!input_.Wait(timeoutMs)) return true;
  if (start_ > 0 && start_ >= buffer_.size() / 2) {
    buffer_.erase(0, start_);
    searched_ -= std::min(searched_, start_);
    start_ = 0;
  }
  const size_t had = buffer_.size();
  // A pipe gives at most its own size a read: room for more would only be
  // filled with zeros first.
  buffer_.resize(had + (1 << 16));
  const long long got = input_.Read(buffer_.data() + had, buffer_.size() - had);
  buffer_.resize(had + static_cast<size_t>(std::max<long long>(got, 0)));
  if (got < 0) return errno == EINTR || errno == EAGAIN;
  return got > 0;
}

std::optional<MessageReader::Message> MessageReader::Next() {
  for (;;) {
    if (passing_ > 0) {
      // The body of a message too large to take, dropped as it comes.
      const size_t dropped = std::min(passing_, buffer_.size() - start_);
      start_ += dropped;
      passing_ -= dropped;
      if (passing_ > 0) return std::nullopt;
      return Message{{}, true};
    }
    const size_t end = buffer_.find("\r\n\r\n", std::max(start_, searched_));
    if (end == std::string::npos) {
      // The four bytes may yet be completed by the next read.
      searched_ = std::max(start_, buffer_.size() >= 3 ? buffer_.size() - 3 : 0);
      if (buffer_.size() - start_ <= kLongestHeader) return std::nullopt;
      Skip("a message header that does not end; skipped");
      continue;
    }
    const std::optional<size_t> length =
        ContentLength(std::string_view(buffer_).substr(start_, end - start_));
    if (!length) {
      Skip("a message header without a usable Content-Length; skipped");
      continue;
    }
    skipping_ = false;
    if (*length > kLargestBody) {
      Log("a message of " + std::to_string(*length) + " bytes, over 64 MB; passed over");
      start_ = end + 4;
      searched_ = start_;
      passing_ = *length;
      continue;
    }
    if (buffer_.size() - (end + 4) < *length) return std::nullopt;
    Message message{buffer_.substr(end + 4, *length)};
    start_ = end + 4 + *length;
    searched_ = start_;
    return message;
  }
}

std::optional<size_t> MessageReader::ContentLength(std::string_view header) {
  constexpr std::string_view kName = "content-length:";
  std::optional<size_t> length;
  while (!header.empty()) {
    const size_t end = std::min(header.find("\r\n"), header.size());
    std::string_view line = header.substr(0, end);
    header.remove_prefix(std::min(end + 2, header.size()));
    if (line.size() < kName.size()) continue;
    bool named = true;
    for (size_t i = 0; i < kName.size(); ++i)
      named = named && std::tolower(static_cast<unsigned char>(line[i])) == kName[i];
    if (!named) continue;
    line.remove_prefix(kName.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    size_t value = 0;
    const auto [at, error] = std::from_chars(line.data(), line.data() + line.size(), value);
    if (error != std::errc() || at != line.data() + line.size() || line.empty())
      return std::nullopt;
    length = value;
  }
  return length;
}

// Past the start of a bad header to the next "Content-Length:", which may
// stand in the same block (bytes before a good header); logged once for a
// run of bad ones.
void MessageReader::Skip(const char* why) {
  if (!skipping_) Log(why);
  skipping_ = true;
  const size_t next = buffer_.find("Content-Length:", start_ + 1);
  start_ = next == std::string::npos ? buffer_.size() : next;
}

void MessageWriter::Write(std::initializer_list<std::string_view> body) {
  if (broken_) return;
  size_t size = 0;
  for (const std::string_view piece : body) size += piece.size();
  std::string bytes = "Content-Length: " + std::to_string(size) + "\r\n\r\n";
  // Small messages go out in one write, large ones piece by piece.
  bool written = true;
  if (size <= 64 << 10) {
    for (const std::string_view piece : body) bytes += piece;
    written = WriteOut(bytes);
  } else {
    written = WriteOut(bytes);
    for (const std::string_view piece : body) written = written && WriteOut(piece);
  }
  if (!written) {
    Log(std::string("cannot write to the client: ") + std::strerror(errno));
    broken_ = true;
  }
}

}  // namespace kovrel::cli
