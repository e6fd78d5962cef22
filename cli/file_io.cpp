/*
 * Loads a file as one view of bytes, replaces a file's content through a temporary neighbour, and
 * collects the script files below a folder. Loaded bytes live either in a mapping or in a string;
 * the mapped pointer decides which one View shows, so Release runs before new content is taken.
 * Replacing needs an existing target, since the permission bits come from it. Failures fill the
 * caller's Error, and success leaves it as it was.
 */
#include "file_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace kovrel::cli {

namespace fs = std::filesystem;

namespace {

std::string SystemError() { return std::strerror(errno); }

// The extension is compared in lower case with its dot: "MAP.J" counts as ".j", while a file named
// just ".j" has no extension and does not count.
bool IsScriptName(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return ext == ".j" || ext == ".ai" || ext == ".zn" || ext == ".vj" || ext == ".jass";
}

// Compares whole path components: with root /maps, /maps/a/b.j is inside and /maps2/b.j is not,
// though its characters begin the same. Both paths must be canonical, or a ".." could lead out
// unseen.
bool IsInside(const fs::path& path, const fs::path& root) {
  const auto [rootEnd, pathIt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return rootEnd == root.end();
}

}  // namespace

FileBytes::~FileBytes() { Release(); }

void FileBytes::Release() {
  if (mapped_ != nullptr) ::munmap(const_cast<char*>(mapped_), size_);
  mapped_ = nullptr;
  size_ = 0;
  read_.clear();
}

void FileBytes::Assign(std::string bytes) {
  Release();
  read_ = std::move(bytes);
}

bool FileBytes::Load(const fs::path& path, Error& error) {
  Release();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = {"cannot read: " + SystemError()};
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    error = {S_ISDIR(info.st_mode) ? "cannot read: is a folder" : "cannot read: " + SystemError()};
    ::close(fd);
    return false;
  }
  // A size of 0 goes to the read loop: an empty mapping is an error, and files such as those in
  // /proc report 0 yet hold text.
  if (S_ISREG(info.st_mode) && info.st_size > 0) {
    void* map = ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ,
                       MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (map != MAP_FAILED) {
      mapped_ = static_cast<const char*>(map);
      size_ = static_cast<size_t>(info.st_size);
      ::close(fd);
      return true;
    }
  }
  // Not mappable (a pipe, a special file): read it.
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = {"cannot read: " + SystemError()};
      ::close(fd);
      return false;
    }
    if (got == 0) break;
    read_.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return true;
}

bool ReplaceFileSafely(const fs::path& path, const std::vector<std::string>& pieces, Error& error) {
  std::error_code ec;
  // A rename onto a link would replace the link itself, so it is resolved first and the temporary
  // file is made beside the real target, on the same file system.
  const fs::path target = fs::is_symlink(path, ec) ? fs::canonical(path, ec) : path;
  if (ec) {
    error = {"cannot write: " + ec.message()};
    return false;
  }
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) {
    error = {"cannot write: " + SystemError()};
    return false;
  }
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // For war.j the template becomes .war.j.kovrel-XXXXXX. Its last extension is not a script's, so
  // ScriptFilesIn passes over one left behind by an interrupted run.
  std::string hidden = target.filename().string();
  hidden.insert(hidden.begin(), '.');
  hidden += ".kovrel-XXXXXX";
  std::string temp = (folder / hidden).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = {"cannot write: " + SystemError()};
    return false;
  }
  auto fail = [&](const std::string& what) {
    error = {"cannot write: " + what};
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  };
  for (const std::string& bytes : pieces) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) return fail(SystemError());
      done += static_cast<size_t>(wrote);
    }
  }
  // mkstemp makes the file for its owner alone, so the mode is copied: 0100644 & 07777 gives 0644,
  // without the file type.
  if (::fchmod(fd, info.st_mode & 07777) != 0) return fail(SystemError());
  // The bytes must reach the disk before the rename, or a crash could leave the name on an
  // incomplete file.
  if (::fsync(fd) != 0) return fail(SystemError());
  // From here on fail is not used: it would close the descriptor a second time.
  if (::close(fd) != 0) {
    error = {"cannot write: " + SystemError()};
    ::unlink(temp.c_str());
    return false;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    error = {"cannot write: " + SystemError()};
    ::unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

std::vector<fs::path> ScriptFilesIn(const fs::path& folder, Error& error) {
  std::vector<fs::path> files;
  std::error_code ec;
  const fs::path root = fs::canonical(folder, ec);
  if (ec) {
    error = {"cannot read folder: " + ec.message()};
    return files;
  }
  std::set<fs::path> seen;
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
  if (ec) {
    error = {"cannot read folder: " + ec.message()};
    return files;
  }
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) {
      error = {"cannot read folder: " + ec.message()};
      break;
    }
    const fs::directory_entry& entry = *it;
    const std::string name = entry.path().filename().string();
    // is_directory follows links, hence the second test: a link to a folder falls through and is
    // dropped below as not being a regular file.
    if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
      if (name.starts_with(".")) it.disable_recursion_pending();
      continue;
    }
    if (!IsScriptName(entry.path()) || !entry.is_regular_file(ec)) continue;
    if (entry.is_symlink(ec)) {
      const fs::path real = fs::canonical(entry.path(), ec);
      if (ec || !IsInside(real, root)) continue;
      // The real path is the key, so a script reached by its own name and through links is listed
      // once, under the name met first.
      if (!seen.insert(real).second) continue;
    } else if (!seen.insert(fs::canonical(entry.path(), ec)).second) {
      continue;
    }
    files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace kovrel::cli
