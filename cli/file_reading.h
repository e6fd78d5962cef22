#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "error.h"

namespace kovrel::cli {

// A whole input's bytes. Unlike a string it grows without writing zeros
// first, and a large one asks for huge pages: every page of it is touched
// once, and each small page costs a fault.
class InputBytes {
 public:
  InputBytes() = default;
  ~InputBytes();
  InputBytes(const InputBytes&) = delete;
  InputBytes& operator=(const InputBytes&) = delete;

  std::string_view View() const { return {data_, size_}; }
  // Room for at least capacity bytes, keeping those held; false when there
  // is no memory for it.
  bool Reserve(size_t capacity);
  char* End() { return data_ + size_; }
  size_t Room() const { return capacity_ - size_; }
  void Grow(size_t by) { size_ += by; }
  void Clear() { size_ = 0; }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// What tells that a file is still the one that was read.
#if defined(_WIN32)
struct FileIdentity {
  std::uint64_t volume = 0;  // the volume's serial number
  std::uint64_t index = 0;   // the file's index on it
  std::uint64_t size = 0;
  std::uint64_t modified = 0;  // the last write, in 100 ns steps
  bool operator==(const FileIdentity& other) const = default;
};
#else
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  bool operator==(const FileIdentity& other) const;
};
#endif

// What tells two names of one file apart from two files: the device and
// inode (volume and file index on Windows); nothing when the name cannot be
// looked at.
std::optional<std::pair<std::uint64_t, std::uint64_t>> FileKeyOf(const std::filesystem::path& path);

#if defined(_WIN32)
// The identity of an open file (a HANDLE); false when it cannot be told.
bool IdentityOfHandle(void* handle, FileIdentity& identity);
#endif

// Inputs larger than this are refused rather than read: formatting takes a
// few times the input's size in memory.
constexpr size_t kLargestInput = size_t{1} << 30;

// Reads a regular file whole into bytes. Anything else (a folder, a device,
// a FIFO) is refused, and so is a file that changes while it is read.
// afterOpen, a test seam, runs between opening and reading.
bool ReadRegularFile(const std::filesystem::path& path, InputBytes& bytes, FileIdentity& identity,
                     Error& error, const std::function<void()>& afterOpen = {});

// What the system says of a name (what it points to, its size, when it
// changed, or the error looking at it): equal stamps, the same file as
// before.
struct FileStamp {
  std::uint64_t fields[6] = {};
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::filesystem::path& path);

// One name in a folder, as a walk needs it.
struct FolderEntry {
  std::filesystem::path path;
  bool folder = false;
  bool link = false;
  bool regular = false;  // what a link leads to, for a link
};
// The names in a folder, in the system's order; ec says why not.
void ListFolder(const std::filesystem::path& folder, std::vector<FolderEntry>& entries,
                std::error_code& ec);
// The full name a file or folder has once links (and on Windows junctions)
// are followed; empty where it has none (ec says why).
std::filesystem::path RealPath(const std::filesystem::path& path, std::error_code& ec);

// A small file of settings (.editorconfig): its text, or found false where
// there is none, or why it cannot be read; messages begin with shown. It is
// never waited on: a FIFO, a device, a file over 1 MB or one swapped for
// another while it is read is an error.
struct SettingsFile {
  bool found = false;
  std::string text;
  std::optional<Error> error;
};
SettingsFile ReadSettingsFile(const std::filesystem::path& path, const std::string& shown);

// Reads standard input to its end in large blocks. A read error is an error,
// not the end of the input. stopAtNul ends the reading at the first NUL byte
// (no script holds one: an endless source of them is not read to the end).
bool ReadStandardInput(InputBytes& bytes, bool stopAtNul, Error& error);

}  // namespace kovrel::cli
