#pragma once

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include "error.h"

namespace kovrel::cli {

// What tells that a file is still the one that was read.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  bool operator==(const FileIdentity& other) const;
};

// Inputs larger than this are refused rather than read: formatting takes a
// few times the input's size in memory.
constexpr size_t kLargestInput = size_t{1} << 30;

// Reads a regular file whole into bytes. Anything else (a folder, a device,
// a FIFO) is refused, and so is a file that changes while it is read.
// afterOpen, a test seam, runs between opening and reading.
bool ReadRegularFile(const std::filesystem::path& path, std::string& bytes, FileIdentity& identity,
                     Error& error, const std::function<void()>& afterOpen = {});

// Reads standard input to its end in large blocks. A read error is an error,
// not the end of the input. stopAtNul ends the reading at the first NUL byte
// (no script holds one: an endless source of them is not read to the end).
bool ReadStandardInput(std::string& bytes, bool stopAtNul, Error& error);

}  // namespace kovrel::cli
