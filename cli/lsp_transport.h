#pragma once

// The Language Server Protocol's transport: messages framed by their
// Content-Length header over standard input and output. What the system
// does for it is in lsp_transport_io.cpp (POSIX) and
// lsp_transport_io_windows.cpp.

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kovrel::cli {

// Standard input, waited on with a timeout.
class StandardInput {
 public:
  StandardInput();
  ~StandardInput();
  StandardInput(const StandardInput&) = delete;
  StandardInput& operator=(const StandardInput&) = delete;
  // Whether input is there within timeoutMs (forever when negative); also
  // true at the end or on an error, which Read then reports.
  bool Wait(int timeoutMs);
  // Up to room bytes; 0 at the end, negative on an error (errno says).
  long long Read(char* to, size_t room);

 private:
  struct System;
  std::unique_ptr<System> system_;
};

// Writes bytes to standard output, all of them; false on an error (errno
// says). A client that went away shows as an error, not a signal.
bool WriteOut(std::string_view bytes);

// Reads messages framed by their Content-Length header. A body is taken as
// its bytes come, never reserved from the header alone, and the header is
// searched once: the cost is linear in the input, junk included.
class MessageReader {
 public:
  // Headers are short; a body is at most this large (no script comes near).
  static constexpr size_t kLongestHeader = 64 << 10;
  static constexpr size_t kLargestBody = 64 << 20;

  // Waits up to timeout (forever when negative) for input and reads what
  // there is; false at the end of the input or on an error.
  bool Fill(int timeoutMs);

  struct Message {
    std::string body;
    bool tooLarge = false;  // its body was passed over unread
  };
  // The next whole message, when one is there. A bad header is logged and
  // skipped up to the next header that may be good.
  std::optional<Message> Next();

 private:
  static std::optional<size_t> ContentLength(std::string_view header);
  void Skip(const char* why);

  StandardInput input_;
  std::string buffer_;
  size_t start_ = 0;     // where the unread part of buffer_ begins
  size_t searched_ = 0;  // no header ends before this
  size_t passing_ = 0;   // bytes of a body too large, still to drop
  bool skipping_ = false;
};

// Writes messages with their header; after a failed write, nothing more.
class MessageWriter {
 public:
  void Write(std::string_view body) { Write({body}); }
  // A body given in pieces, written as one: a large one is not copied
  // together first (a formatting answer for a map script runs to megabytes).
  void Write(std::initializer_list<std::string_view> body);
  bool broken() const { return broken_; }

 private:
  bool broken_ = false;
};

// Editors keep a server's standard error as its log.
void Log(const std::string& message);

}  // namespace kovrel::cli
