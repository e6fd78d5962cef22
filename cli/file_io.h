#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "error.h"

namespace kovrel::cli {

// A whole file's bytes: mapped from the page cache where the system allows
// it (no copy, no fresh memory), read into memory otherwise.
class FileBytes {
 public:
  FileBytes() = default;
  ~FileBytes();
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  // False and an error on failure.
  bool Load(const std::filesystem::path& path, Error& error);
  void Assign(std::string bytes);
  std::string_view View() const { return mapped_ ? std::string_view(mapped_, size_) : read_; }

 private:
  void Release();

  const char* mapped_ = nullptr;
  size_t size_ = 0;
  std::string read_;
};

// Replaces a file's content without a moment where it is half written: a
// temporary file in the same folder, flushed to disk, renamed over the
// original, with the original's permission bits. A link is followed, so the
// file it points to is the one replaced.
bool ReplaceFileSafely(const std::filesystem::path& path, const std::vector<std::string>& pieces,
                       Error& error);

// The script files below a folder (.j, .ai, .zn, .vj, .jass), sorted; hidden
// folders are skipped and links that lead out of the folder are not followed.
std::vector<std::filesystem::path> ScriptFilesIn(const std::filesystem::path& folder, Error& error);

}  // namespace kovrel::cli
