// Rewriting a file in place on Windows: the new content in a new file
// beside it, put in its place by ReplaceFileW, which gives it the old
// file's attributes, security and alternate streams. Where that cannot be
// done (other hard links, a replace the file system refuses), the content is
// written through the file itself, with a copy of the old beside it until
// that is done, as on Linux.

#include <windows.h>

#include <random>

#include "file_replacing.h"
#include "paths.h"
#include "signals.h"
#include "windows_system.h"

namespace kovrel::cli {

namespace fs = std::filesystem;

namespace {

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }
  bool Close() {
    const bool ok = !Valid() || ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE handle_;
};

HANDLE OpenShared(const fs::path& path, DWORD access, DWORD disposition, DWORD flags = 0) {
  return ::CreateFileW(LongPath(path).c_str(), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                       flags, nullptr);
}

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD wrote = 0;
    const DWORD ask = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1 << 30));
    if (!::WriteFile(file, bytes.data(), ask, &wrote, nullptr) || wrote == 0) return false;
    bytes.remove_prefix(wrote);
  }
  return true;
}

bool WritePieces(HANDLE file, const std::vector<std::string>& pieces) {
  for (const std::string& piece : pieces) {
    if (!WriteAll(file, piece)) return false;
  }
  return true;
}

// A new hidden file beside target: ".NAME.kovrel-new-XXXXXX" for new
// content, ".NAME.kovrel-old-XXXXXX" for a copy of the old.
HANDLE CreateTemporary(const fs::path& target, std::string_view kind, fs::path& made) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  // Named with the separator the file was named with, as messages show it.
  const std::string name = Utf8Of(target);
  const char separator =
      name.find('/') != std::string::npos && name.find('\\') == std::string::npos ? '/' : '\\';
  const std::string folder = target.has_parent_path() ? Utf8Of(target.parent_path()) : ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string tail;
    for (int i = 0; i < 6; ++i) tail.push_back(kLetters[random() % (sizeof kLetters - 1)]);
    made = PathOf(folder + separator + "." + Utf8Of(target.filename()) +
                  std::string(kLeftOverMark) + std::string(kind) + "-" + tail);
    const HANDLE file = ::CreateFileW(LongPath(made).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

bool StillTheSame(const fs::path& target, const FileIdentity& identity) {
  const Handle now(OpenShared(target, 0, OPEN_EXISTING));
  FileIdentity found;
  return now.Valid() && IdentityOfHandle(now.Get(), found) && found == identity;
}

enum class Outcome { Done, Failed, ThroughTheFile };

Outcome ReplaceByNewFile(const fs::path& target, const FileIdentity& identity, DWORD attributes,
                         const std::vector<std::string>& pieces,
                         const std::function<void()>& beforeReplace, Error& error) {
  fs::path temp;
  Handle file(CreateTemporary(target, "new", temp));
  if (!file.Valid()) {
    error = {::GetLastError() == ERROR_ACCESS_DENIED
                 ? "cannot write: the folder is not writable (the file is replaced through a "
                   "new file beside it)"
                 : "cannot write: " + LastErrorText()};
    return Outcome::Failed;
  }
  auto drop = [&](Outcome outcome) {
    file.Close();
    ::DeleteFileW(LongPath(temp).c_str());
    return outcome;
  };
  if (!WritePieces(file.Get(), pieces) || !::FlushFileBuffers(file.Get())) {
    error = {"cannot write: " + LastErrorText()};
    return drop(Outcome::Failed);
  }
  if (!file.Close()) {
    error = {"cannot write: " + LastErrorText()};
    return drop(Outcome::Failed);
  }
  if (beforeReplace) beforeReplace();
  if (!StillTheSame(target, identity)) {
    error = {"changed since it was read; left as it is"};
    return drop(Outcome::Failed);
  }
  if (::ReplaceFileW(LongPath(target).c_str(), LongPath(temp).c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                     nullptr)) {
    // The attributes a user sets (hidden, system, archive, not indexed)
    // stay as they were.
    constexpr DWORD kSettable = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD now = ::GetFileAttributesW(LongPath(target).c_str());
    if (now != INVALID_FILE_ATTRIBUTES && (now & kSettable) != (attributes & kSettable))
      ::SetFileAttributesW(LongPath(target).c_str(), (now & ~kSettable) | (attributes & kSettable));
    return Outcome::Done;
  }
  // ERROR_UNABLE_TO_MOVE_REPLACEMENT(_2): the old file may be gone and the
  // new one still under its temporary name; put it in place.
  const DWORD code = ::GetLastError();
  if ((code == ERROR_UNABLE_TO_MOVE_REPLACEMENT || code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) &&
      !fs::exists(target) &&
      ::MoveFileExW(LongPath(temp).c_str(), LongPath(target).c_str(), MOVEFILE_WRITE_THROUGH))
    return Outcome::Done;
  return drop(Outcome::ThroughTheFile);
}

bool ReplaceThroughTheFile(const fs::path& target, const FileIdentity& identity,
                           std::string_view original, const std::vector<std::string>& pieces,
                           const std::function<void()>& beforeReplace,
                           const std::function<void(const fs::path&, const std::string&)>& onBackup,
                           Error& error) {
  fs::path backup;
  Handle copy(CreateTemporary(target, "old", backup));
  if (!copy.Valid()) {
    error = {"cannot write: no room for a copy of the file beside it: " + LastErrorText()};
    return false;
  }
  if (onBackup) onBackup(target, Utf8Of(backup));
  if (!WriteAll(copy.Get(), original) || !::FlushFileBuffers(copy.Get())) {
    error = {"cannot write: " + LastErrorText()};
    copy.Close();
    ::DeleteFileW(LongPath(backup).c_str());
    return false;
  }
  copy.Close();
  const Handle file(OpenShared(target, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING));
  if (!file.Valid()) {
    error = {"cannot write: " + LastErrorText()};
    ::DeleteFileW(LongPath(backup).c_str());
    return false;
  }
  if (beforeReplace) beforeReplace();
  FileIdentity now;
  if (!IdentityOfHandle(file.Get(), now) || !(now == identity)) {
    error = {"changed since it was read; left as it is"};
    ::DeleteFileW(LongPath(backup).c_str());
    return false;
  }
  if (WritePieces(file.Get(), pieces) && ::SetEndOfFile(file.Get()) &&
      ::FlushFileBuffers(file.Get())) {
    ::DeleteFileW(LongPath(backup).c_str());
    return true;
  }
  error = {"cannot write: " + LastErrorText()};
  // Put the old content back; should that fail too, say where it is.
  LARGE_INTEGER start{};
  if (::SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN) &&
      WriteAll(file.Get(), original) && ::SetEndOfFile(file.Get()) &&
      ::FlushFileBuffers(file.Get())) {
    ::DeleteFileW(LongPath(backup).c_str());
  } else {
    error.message += "; the file's old content is in " + Utf8Of(backup);
  }
  return false;
}

}  // namespace

// ReplaceFileW and WriteFile's flush make each replacement durable itself.
void FileReplacer::SyncFolders() { renamedIn_.clear(); }

bool FileReplacer::Replace(const fs::path& path, const FileIdentity& identity,
                           std::string_view original, const std::vector<std::string>& pieces,
                           Error& error) {
  std::error_code ec;
  const fs::path target = fs::is_symlink(path, ec) ? fs::canonical(path, ec) : path;
  if (ec) {
    error = {"cannot write: " + ec.message()};
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  {
    const Handle file(OpenShared(target, 0, OPEN_EXISTING));
    if (!file.Valid() || !::GetFileInformationByHandle(file.Get(), &info)) {
      error = {"cannot write: " + LastErrorText()};
      return false;
    }
    FileIdentity now;
    if (!IdentityOfHandle(file.Get(), now) || !(now == identity)) {
      error = {"changed since it was read; left as it is"};
      return false;
    }
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    error = {"cannot write: the file is read-only; left as it is"};
    return false;
  }
  const TemporaryFileGuard guard;
  Outcome outcome =
      info.nNumberOfLinks > 1
          ? Outcome::ThroughTheFile
          : ReplaceByNewFile(target, identity, info.dwFileAttributes, pieces, beforeReplace, error);
  if (outcome == Outcome::ThroughTheFile)
    outcome =
        ReplaceThroughTheFile(target, identity, original, pieces, beforeReplace, onBackup, error)
            ? Outcome::Done
            : Outcome::Failed;
  return outcome == Outcome::Done;
}

}  // namespace kovrel::cli
