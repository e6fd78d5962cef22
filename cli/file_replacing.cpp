#include "file_replacing.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "signals.h"

namespace kovrel::cli {

namespace fs = std::filesystem;

namespace {

std::string SystemError() { return std::strerror(errno); }

bool WriteAll(int fd, std::string_view bytes, off_t at) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

bool WritePieces(int fd, const std::vector<std::string>& pieces, off_t& size) {
  size = 0;
  for (const std::string& piece : pieces) {
    if (!WriteAll(fd, piece, size)) return false;
    size += static_cast<off_t>(piece.size());
  }
  return true;
}

// A hidden name beside the file that fits the system's limit on names:
// ".NAME.kovrel-new-XXXXXX" for new content, ".NAME.kovrel-old-XXXXXX" for a
// copy of the old.
std::string TemporaryPattern(const fs::path& target, std::string_view kind) {
  const std::string tail = std::string(kLeftOverMark) + std::string(kind) + "-XXXXXX";
  std::string name = target.filename().string();
  const size_t room = NAME_MAX - 1 - tail.size();
  if (name.size() > room) {
    size_t cut = room;
    // Not inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  return (folder / ("." + name + tail)).string();
}

// Gives the file at to the owner, group, mode and extended attributes
// (ACLs among them) of from; false when one of them cannot be given.
bool CopyMetadata(int from, int to, const struct stat& info) {
  if (::fchown(to, info.st_uid, info.st_gid) != 0) return false;
  if (::fchmod(to, info.st_mode & 07777) != 0) return false;
  const ssize_t size = ::flistxattr(from, nullptr, 0);
  if (size < 0) return errno == ENOTSUP;
  std::string names(static_cast<size_t>(size), '\0');
  const ssize_t got = ::flistxattr(from, names.data(), names.size());
  if (got < 0) return false;
  names.resize(static_cast<size_t>(got));
  for (size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
    const char* name = names.c_str() + at;
    const ssize_t length = ::fgetxattr(from, name, nullptr, 0);
    if (length < 0) return false;
    std::string value(static_cast<size_t>(length), '\0');
    const ssize_t read = ::fgetxattr(from, name, value.data(), value.size());
    if (read < 0) return false;
    if (::fsetxattr(to, name, value.data(), static_cast<size_t>(read), 0) != 0) return false;
  }
  return true;
}

void SyncFolder(const fs::path& folder) {
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

FileIdentity IdentityOf(const struct stat& info) {
  return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

enum class Outcome { Done, Failed, ThroughTheFile };

// The new content in a new file, renamed over the original.
Outcome ReplaceByRename(const fs::path& target, int original, const struct stat& info,
                        const std::vector<std::string>& pieces,
                        const std::function<void()>& beforeReplace, Error& error,
                        std::set<fs::path>& renamedIn) {
  std::string temp = TemporaryPattern(target, "new");
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = {errno == EACCES || errno == EROFS
                 ? "cannot write: the folder is not writable (the file is replaced through a "
                   "new file beside it)"
                 : "cannot write: " + SystemError()};
    return Outcome::Failed;
  }
  auto drop = [&](Outcome outcome) {
    ::close(fd);
    ::unlink(temp.c_str());
    return outcome;
  };
  off_t size = 0;
  if (!WritePieces(fd, pieces, size)) {
    error = {"cannot write: " + SystemError()};
    return drop(Outcome::Failed);
  }
  if (!CopyMetadata(original, fd, info)) return drop(Outcome::ThroughTheFile);
  if (::fsync(fd) != 0) {
    error = {"cannot write: " + SystemError()};
    return drop(Outcome::Failed);
  }
  if (beforeReplace) beforeReplace();
  struct stat now {};
  if (::stat(target.c_str(), &now) != 0 || !(IdentityOf(now) == IdentityOf(info))) {
    error = {"changed since it was read; left as it is"};
    return drop(Outcome::Failed);
  }
  if (::close(fd) != 0 || ::rename(temp.c_str(), target.c_str()) != 0) {
    error = {"cannot write: " + SystemError()};
    ::unlink(temp.c_str());
    return Outcome::Failed;
  }
  renamedIn.insert(target.parent_path().empty() ? fs::path(".") : target.parent_path());
  return Outcome::Done;
}

// The new content written through the file itself, which keeps its links
// and everything else. A copy of the old content stands beside it until the
// new one is on disk, and is left there, named, should the file be left
// half written.
bool ReplaceThroughTheFile(const fs::path& target, int originalFd, const struct stat& info,
                           std::string_view original, const std::vector<std::string>& pieces,
                           const std::function<void()>& beforeReplace,
                           const std::function<void(const fs::path&, const std::string&)>& onBackup,
                           Error& error) {
  std::string backup = TemporaryPattern(target, "old");
  const int copy = ::mkstemp(backup.data());
  if (copy < 0) {
    error = {"cannot write: no room for a copy of the file beside it: " + SystemError()};
    return false;
  }
  // Said before the write begins: should it be cut short (a crash, a power
  // cut), the old text is where this names it.
  if (onBackup) onBackup(target, backup);
  // A copy that shares the blocks where the file system can (no room taken),
  // else the bytes that were read.
  bool copied = false;
#if defined(FICLONE)
  struct stat read {};
  copied = ::fstat(originalFd, &read) == 0 && IdentityOf(read) == IdentityOf(info) &&
           ::ioctl(copy, FICLONE, originalFd) == 0;
#else
  (void)originalFd;
#endif
  if ((!copied && !WriteAll(copy, original, 0)) || ::fsync(copy) != 0) {
    error = {"cannot write: " + SystemError()};
    ::close(copy);
    ::unlink(backup.c_str());
    return false;
  }
  ::close(copy);
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    error = {"cannot write: " + SystemError()};
    ::unlink(backup.c_str());
    return false;
  }
  if (beforeReplace) beforeReplace();
  struct stat now {};
  if (::fstat(fd, &now) != 0 || !(IdentityOf(now) == IdentityOf(info))) {
    error = {"changed since it was read; left as it is"};
    ::close(fd);
    ::unlink(backup.c_str());
    return false;
  }
  off_t size = 0;
  if (WritePieces(fd, pieces, size) && ::ftruncate(fd, size) == 0 && ::fsync(fd) == 0) {
    ::close(fd);
    ::unlink(backup.c_str());
    return true;
  }
  error = {"cannot write: " + SystemError()};
  // Put the old content back; should that fail too, say where it is.
  if (WriteAll(fd, original, 0) && ::ftruncate(fd, static_cast<off_t>(original.size())) == 0 &&
      ::fsync(fd) == 0) {
    ::unlink(backup.c_str());
  } else {
    error.message += "; the file's old content is in " + backup;
  }
  ::close(fd);
  return false;
}

}  // namespace

void FileReplacer::SyncFolders() {
  for (const fs::path& folder : renamedIn_) SyncFolder(folder);
  renamedIn_.clear();
}

bool FileReplacer::Replace(const fs::path& path, const FileIdentity& identity,
                           std::string_view original, const std::vector<std::string>& pieces,
                           Error& error) {
  std::error_code ec;
  const fs::path target = fs::is_symlink(path, ec) ? fs::canonical(path, ec) : path;
  if (ec) {
    error = {"cannot write: " + ec.message()};
    return false;
  }
  const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) {
    error = {"cannot write: " + SystemError()};
    if (fd >= 0) ::close(fd);
    return false;
  }
  bool done = false;
  if (!(IdentityOf(info) == identity)) {
    error = {"changed since it was read; left as it is"};
  } else if ((info.st_mode & 0222) == 0 ||
             ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    error = {"cannot write: the file is read-only; left as it is"};
  } else {
    const TemporaryFileGuard guard;
    Outcome outcome = info.st_nlink > 1 ? Outcome::ThroughTheFile
                                        : ReplaceByRename(target, fd, info, pieces, beforeReplace,
                                                          error, renamedIn_);
    if (outcome == Outcome::ThroughTheFile)
      outcome =
          ReplaceThroughTheFile(target, fd, info, original, pieces, beforeReplace, onBackup, error)
              ? Outcome::Done
              : Outcome::Failed;
    done = outcome == Outcome::Done;
  }
  ::close(fd);
  return done;
}

}  // namespace kovrel::cli
