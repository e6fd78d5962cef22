#include "file_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kovrel::cli {

namespace {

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

bool FileIdentity::operator==(const FileIdentity& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

bool ReadRegularFile(const std::filesystem::path& path, std::string& bytes, FileIdentity& identity,
                     Error& error, const std::function<void()>& afterOpen) {
  bytes.clear();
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
  if (ok && afterOpen) afterOpen();
  if (ok) {
    // One more byte than the size tells a file that grew.
    bytes.resize(static_cast<size_t>(info.st_size) + 1);
    size_t done = 0;
    while (ok && done < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        error = {"cannot read: " + SystemError()};
        ok = false;
      } else if (got == 0) {
        break;
      } else {
        done += static_cast<size_t>(got);
      }
    }
    struct stat after {};
    if (ok && (done != static_cast<size_t>(info.st_size) || ::fstat(fd, &after) != 0 ||
               !(IdentityOf(after) == IdentityOf(info)))) {
      error = {"changed while it was read; left as it is"};
      ok = false;
    }
    bytes.resize(done);
  }
  ::close(fd);
  if (!ok) {
    bytes.clear();
    return false;
  }
  identity = IdentityOf(info);
  return true;
}

bool ReadStandardInput(std::string& bytes, bool stopAtNul, Error& error) {
  bytes.clear();
  constexpr size_t kBlock = size_t{1} << 20;
  for (;;) {
    const size_t done = bytes.size();
    if (done > kLargestInput) {
      error = {"cannot read: larger than 1 GiB"};
      bytes.clear();
      return false;
    }
    bytes.resize(done + kBlock);
    const ssize_t got = ::read(STDIN_FILENO, bytes.data() + done, kBlock);
    if (got < 0 && errno == EINTR) {
      bytes.resize(done);
      continue;
    }
    if (got < 0) {
      error = {"cannot read: " + SystemError()};
      bytes.clear();
      return false;
    }
    bytes.resize(done + static_cast<size_t>(got));
    if (got == 0) return true;
    if (stopAtNul && std::memchr(bytes.data() + done, '\0', static_cast<size_t>(got)) != nullptr)
      return true;
  }
}

}  // namespace kovrel::cli
