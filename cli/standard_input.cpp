#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "file_reading.h"

namespace kovrel::cli {

// The same on every system: the C library's descriptors, in binary mode on
// Windows (set at the start).
bool ReadStandardInput(InputBytes& bytes, bool stopAtNul, Error& error) {
  bytes.Clear();
  constexpr size_t kBlock = size_t{1} << 20;
  // A file behind it tells its size: room for all of it at once.
  struct stat info {};
  if (::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode)) {
    const off_t at = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    const off_t left = info.st_size - std::max<off_t>(at, 0);
    if (left > 0 && static_cast<size_t>(left) <= kLargestInput &&
        !bytes.Reserve(static_cast<size_t>(left) + kBlock))
      throw std::bad_alloc();
  }
#if defined(F_SETPIPE_SZ)
  // A pipe hands over what fits in its buffer at a time: a larger one
  // means fewer reads.
  if (S_ISFIFO(info.st_mode)) ::fcntl(STDIN_FILENO, F_SETPIPE_SZ, static_cast<int>(kBlock));
#endif
  for (;;) {
    const size_t done = bytes.View().size();
    if (done > kLargestInput) {
      error = {"cannot read: larger than 1 GiB"};
      bytes.Clear();
      return false;
    }
    if (bytes.Room() < kBlock && !bytes.Reserve(2 * done + kBlock)) throw std::bad_alloc();
    const ssize_t got = ::read(STDIN_FILENO, bytes.End(), bytes.Room());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = {std::string("cannot read: ") + std::strerror(errno)};
      bytes.Clear();
      return false;
    }
    if (got == 0) return true;
    const char* fresh = bytes.End();
    bytes.Grow(static_cast<size_t>(got));
    if (stopAtNul && std::memchr(fresh, '\0', static_cast<size_t>(got)) != nullptr) return true;
  }
}

}  // namespace kovrel::cli
