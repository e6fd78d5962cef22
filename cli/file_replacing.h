#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "file_reading.h"

namespace kovrel::cli {

// Rewrites a file in place, keeping what the file is besides its bytes.
//
// The new content goes to a temporary file in the same folder, which gets
// the original's owner, group, mode, ACLs and extended attributes, is
// flushed to disk and renamed over the original: there is no moment where
// the file is half written. The folders are synced when SyncFolders is
// called, or at the end. Where that would lose something (the file has
// other hard links, or the owner or an attribute cannot be given to a new
// file), the new content is written through the file itself instead, with a
// copy of the old content beside it until that is done (a reflink where the
// file system shares blocks).
//
// A file that is not the one that was read any more (its size, time or
// inode changed), or that the user may not write, is left as it is. A link
// is followed, so the file it points to is the one rewritten. SIGINT,
// SIGTERM and SIGHUP wait while a temporary file exists, so that none is
// left behind.
// What the temporary files beside a file are called: ".NAME" and this, then
// "new-" (new content not yet renamed over the file) or "old-" (a copy of
// the old content while the file is written through itself), then six
// characters.
inline constexpr std::string_view kLeftOverMark = ".kovrel-";

// The files beside file named as our temporary files are. Only a regular
// file (not a link) owned by file's owner or by the user running us is
// taken for one an interrupted run left (trusted); anyone who may write in
// a shared folder can put the others there.
struct LeftOver {
  std::string path;
  bool trusted = false;
};
std::vector<LeftOver> LeftOvers(const std::filesystem::path& file);

class FileReplacer {
 public:
  // Makes the renames durable: each folder a file was renamed in is synced
  // once, however many files it holds.
  ~FileReplacer() { SyncFolders(); }

  // original: the bytes that were read, identity: as they were read.
  bool Replace(const std::filesystem::path& path, const FileIdentity& identity,
               std::string_view original, const std::vector<std::string>& pieces, Error& error);
  void SyncFolders();

  // Test seam: runs after the new content is written, before it replaces
  // the file.
  std::function<void()> beforeReplace;
  // Told where the copy of the old content stands before a file is written
  // through itself.
  std::function<void(const std::filesystem::path& file, const std::string& copy)> onBackup;

 private:
  std::set<std::filesystem::path> renamedIn_;
};

}  // namespace kovrel::cli
