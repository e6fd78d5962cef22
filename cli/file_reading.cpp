/*
 * Reads inputs and settings files whole through POSIX calls, refusing what is not a regular file.
 * For an input, the identity is taken from the open descriptor, the bytes are read into an
 * InputBytes by Reserve, End and Grow, and the identity is compared again before the caller gets
 * either. The remaining functions answer questions about names: which file one leads to, whether
 * it changed since an earlier stamp, and what a folder holds.
 */
#include "file_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "kovrel/huge_pages.h"

namespace kovrel::cli {

namespace {

// Must be called before close or another system call can overwrite errno, so the callers build
// their message first and clean up afterwards.
std::string SystemError() { return std::strerror(errno); }

FileIdentity IdentityOf(const struct stat& info) {
  return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

// Written out because timespec has no comparison of its own. Device and inode tell a file that was
// swapped for another; size and the time to the nanosecond tell one edited in place.
bool FileIdentity::operator==(const FileIdentity& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

// stat follows links, so a link and its target give the same key, as do two hard links; a link to
// nothing gives no key.
std::optional<std::pair<std::uint64_t, std::uint64_t>> FileKeyOf(
    const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return std::pair<std::uint64_t, std::uint64_t>(info.st_dev, info.st_ino);
}

InputBytes::~InputBytes() { std::free(data_); }

// Growing moves the bytes, so pointers from End and views from View are stale afterwards. When
// memory runs out, the old buffer and its bytes stay as they were.
bool InputBytes::Reserve(size_t capacity) {
  if (capacity <= capacity_) return true;
  // A large buffer begins at a 2 MiB boundary and is backed by huge pages:
  // one that begins inside a page takes small pages, a fault each, up to the
  // first boundary.
  constexpr size_t kHuge = 2 << 20;
  // Keeps the rounding below from wrapping around to a small number.
  if (capacity > SIZE_MAX - kHuge) return false;
  const size_t alignment = capacity >= kHuge ? kHuge : alignof(std::max_align_t);
  // aligned_alloc wants a size that is a multiple of the alignment. A request for 3000001 bytes
  // takes the 2 MiB alignment and becomes 4194304, so Room can be larger than what was asked for.
  capacity = (capacity + alignment - 1) / alignment * alignment;
  char* grown = static_cast<char*>(std::aligned_alloc(alignment, capacity));
  if (grown == nullptr) return false;
  if (alignment == kHuge) AdviseHugePages(grown, capacity);
  if (size_ > 0) std::memcpy(grown, data_, size_);
  std::free(data_);
  data_ = grown;
  capacity_ = capacity;
  return true;
}

// On failure bytes is left empty and identity untouched. A buffer that is passed in again keeps
// its memory, so a later file that fits needs no new allocation.
bool ReadRegularFile(const std::filesystem::path& path, InputBytes& bytes, FileIdentity& identity,
                     Error& error, const std::function<void()>& afterOpen) {
  bytes.Clear();
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = {"cannot read: " + SystemError()};
    return false;
  }
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0;
  if (!ok) {
    error = {"cannot read: " + SystemError()};
  } else if (!S_ISREG(info.st_mode)) {
    error = {std::string("cannot read: ") + KindOf(info.st_mode) + ", not a regular file"};
    ok = false;
  } else if (static_cast<size_t>(info.st_size) > kLargestInput) {
    error = {"cannot read: larger than 1 GiB"};
    ok = false;
  }
  // Runs after the first fstat, so a change made here counts as one made during the read.
  if (ok && afterOpen) afterOpen();
  // One more byte than the size tells a file that grew.
  if (ok && !bytes.Reserve(static_cast<size_t>(info.st_size) + 1)) throw std::bad_alloc();
  // Ends at the end of the file or when the buffer is full. An empty file still has room for a
  // byte, and its first read returns 0.
  while (ok && bytes.Room() > 0) {
    const ssize_t got = ::read(fd, bytes.End(), bytes.Room());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = {"cannot read: " + SystemError()};
      ok = false;
    } else if (got == 0) {
      break;
    } else {
      bytes.Grow(static_cast<size_t>(got));
    }
  }
  struct stat after {};
  // A file that shrank or grew fails on the byte count, one rewritten at the same length on its
  // modification time. The descriptor is asked rather than the path, so both identities are of the
  // file that was read.
  if (ok && (bytes.View().size() != static_cast<size_t>(info.st_size) || ::fstat(fd, &after) != 0 ||
             !(IdentityOf(after) == IdentityOf(info)))) {
    error = {"changed while it was read; left as it is"};
    ok = false;
  }
  ::close(fd);
  if (!ok) {
    bytes.Clear();
    return false;
  }
  identity = IdentityOf(info);
  return true;
}

// Looked at first, then opened without blocking and checked to be what was
// looked at: a FIFO, a device or a file that never ends is refused before
// it is opened, and one swapped in between is named.
SettingsFile ReadSettingsFile(const std::filesystem::path& path, const std::string& shown) {
  // A file of exactly 1048576 bytes is still read.
  constexpr off_t kLargest = 1 << 20;
  SettingsFile file;
  // lstat looks at the name itself: if it fails, there is no such name, whereas a stat failing
  // after it means a link that leads nowhere.
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) {
    // A missing name, or a path that runs through something other than a folder, is no error:
    // found stays false and error stays empty.
    if (errno != ENOENT && errno != ENOTDIR)
      file.error = Error{shown + ": cannot be looked at: " + std::strerror(errno)};
    return file;
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    file.error = Error{shown + (errno == ELOOP    ? ": a symbolic link that loops"
                                : errno == ENOENT ? ": a symbolic link to nothing"
                                                  : std::string(": ") + std::strerror(errno))};
    return file;
  }
  if (!S_ISREG(info.st_mode)) {
    const char* kind = S_ISDIR(info.st_mode)    ? "a folder"
                       : S_ISFIFO(info.st_mode) ? "a FIFO"
                       : S_ISSOCK(info.st_mode) ? "a socket"
                                                : "a device";
    file.error = Error{shown + ": " + kind + ", not a settings file"};
    return file;
  }
  if (info.st_size > kLargest) {
    file.error = Error{shown + ": larger than 1 MB, so not read as settings"};
    return file;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    file.error = Error{shown + ": cannot be read: " + std::strerror(errno)};
    return file;
  }
  // What was opened must be what was looked at: a FIFO swapped in between
  // would read as an empty file.
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != info.st_ino ||
      opened.st_dev != info.st_dev) {
    ::close(fd);
    file.error = Error{shown + ": changed while it was read; run again"};
    return file;
  }
  std::string text(static_cast<size_t>(info.st_size), '\0');
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  const int readError = errno;
  ::close(fd);
  if (done < text.size() && readError != 0 && done == 0) {
    file.error = Error{shown + ": cannot be read: " + std::strerror(readError)};
    return file;
  }
  text.resize(done);
  file.found = true;
  file.text = std::move(text);
  return file;
}

// The slot an error lands in tells the cases apart: a missing name puts ENOENT in fields[0], a
// link to nothing puts it in fields[1]. Errors are not zero, so neither can equal the stamp of a
// file that was looked at.
FileStamp StampOf(const std::filesystem::path& path) {
  FileStamp stamp;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    stamp.fields[0] = static_cast<std::uint64_t>(errno);
    return stamp;
  }
  if (::stat(path.c_str(), &info) != 0) {
    stamp.fields[1] = static_cast<std::uint64_t>(errno);
    return stamp;
  }
  stamp.fields[2] = info.st_ino;
  stamp.fields[3] = static_cast<std::uint64_t>(info.st_size);
  // The change time: a change of mode too.
  stamp.fields[4] = static_cast<std::uint64_t>(info.st_ctim.tv_sec);
  stamp.fields[5] = static_cast<std::uint64_t>(info.st_ctim.tv_nsec);
  return stamp;
}

std::filesystem::path RealPath(const std::filesystem::path& path, std::error_code& ec) {
  std::filesystem::path real = std::filesystem::canonical(path, ec);
  return ec ? std::filesystem::path() : real;
}

void ListFolder(const std::filesystem::path& folder, std::vector<FolderEntry>& entries,
                std::error_code& ec) {
  std::filesystem::directory_iterator it(folder, ec);
  for (const std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec)) {
    // Separate from ec, so an entry that cannot be examined does not end the listing. A link to
    // nothing arrives with link set and the other two flags false; a link to a folder has both
    // link and folder set.
    std::error_code entryError;
    FolderEntry entry{it->path()};
    entry.link = it->is_symlink(entryError);
    entry.folder = it->is_directory(entryError);
    entry.regular = it->is_regular_file(entryError);
    entries.push_back(std::move(entry));
  }
}

}  // namespace kovrel::cli
