// Reading files and standard input on Windows, through the wide (UTF-16)
// calls so that every name reaches the file, long ones included.

#include <io.h>
#include <malloc.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "file_reading.h"
#include "windows_system.h"

namespace kovrel::cli {

namespace {

// Windows hands out 64-bit values as two 32-bit halves. The high half is widened before the shift,
// as shifting a 32-bit value by 32 is undefined: high 1 and low 5 give 4294967301. The values must
// stay in the order of FileIdentity's fields.
FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileIdentity{info.dwVolumeSerialNumber,
                      (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
                      (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
                      (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                          info.ftLastWriteTime.dwLowDateTime};
}

}  // namespace

// The handle remains the caller's to close, and identity is written only when the call succeeds.
bool IdentityOfHandle(void* handle, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return false;
  identity = IdentityOf(info);
  return true;
}

// Links are followed by the open, so a link and its target share a key. FILE_FLAG_BACKUP_SEMANTICS
// is what lets a folder be opened too, here and in the other functions.
std::optional<std::pair<std::uint64_t, std::uint64_t>> FileKeyOf(
    const std::filesystem::path& path) {
  // Opened for its information only, sharing everything: no other program
  // is kept from the file.
  const HANDLE file = ::CreateFileW(LongPath(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = ::GetFileInformationByHandle(file, &info);
  ::CloseHandle(file);
  if (!ok) return std::nullopt;
  const FileIdentity identity = IdentityOf(info);
  return std::pair<std::uint64_t, std::uint64_t>(identity.volume, identity.index);
}

// Same contract as the POSIX one: the held bytes move to the new buffer, which makes earlier
// pointers stale, and a failed allocation leaves the old buffer in place.
bool InputBytes::Reserve(size_t capacity) {
  if (capacity <= capacity_) return true;
  constexpr size_t kAlignment = 64;
  if (capacity > SIZE_MAX - kAlignment) return false;
  // Rounds up to whole blocks of 64: 1001 becomes (1001 + 63) / 64 * 64 = 1024.
  capacity = (capacity + kAlignment - 1) / kAlignment * kAlignment;
  char* grown = static_cast<char*>(::_aligned_malloc(capacity, kAlignment));
  if (grown == nullptr) return false;
  if (size_ > 0) std::memcpy(grown, data_, size_);
  ::_aligned_free(data_);
  data_ = grown;
  capacity_ = capacity;
  return true;
}

// Memory from _aligned_malloc must go back through _aligned_free, not free; a null pointer, from a
// buffer that was never reserved, is accepted.
InputBytes::~InputBytes() { ::_aligned_free(data_); }

// Opens once and asks the handle for everything else, so the checks and the bytes concern the same
// file even if the name is given to another meanwhile. On failure bytes is empty and identity
// untouched.
bool ReadRegularFile(const std::filesystem::path& path, InputBytes& bytes, FileIdentity& identity,
                     Error& error, const std::function<void()>& afterOpen) {
  bytes.Clear();
  // Others may read and write while it is read, as with any editor's file:
  // a change shows as a new identity and the file is left alone.
  const HANDLE file = ::CreateFileW(LongPath(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = {"cannot read: " + LastErrorText()};
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  bool ok = ::GetFileInformationByHandle(file, &info) != 0;
  // Asked only when the information was had: after a failure, a further call could replace the
  // last error before LastErrorText reads it below.
  const DWORD type = ok ? ::GetFileType(file) : FILE_TYPE_UNKNOWN;
  const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  if (!ok) {
    error = {"cannot read: " + LastErrorText()};
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = {"cannot read: a folder, not a regular file"};
    ok = false;
  } else if (type != FILE_TYPE_DISK) {
    error = {type == FILE_TYPE_PIPE ? "cannot read: a pipe, not a regular file"
                                    : "cannot read: a device, not a regular file"};
    ok = false;
  } else if (size > kLargestInput) {
    error = {"cannot read: larger than 1 GiB"};
    ok = false;
  }
  // Runs after the first look at the file, so a change made here shows in the second one.
  if (ok && afterOpen) afterOpen();
  // One more byte than the size tells a file that grew.
  if (ok && !bytes.Reserve(static_cast<size_t>(size) + 1)) throw std::bad_alloc();
  while (ok && bytes.Room() > 0) {
    DWORD got = 0;
    // ReadFile counts in 32 bits, so a call asks for at most 1 GiB. A file of exactly that size
    // gets a buffer of 1073741888 bytes: one call can fill 1073741824, and the next has 64 left to
    // find the end.
    const DWORD ask = static_cast<DWORD>(std::min<size_t>(bytes.Room(), 1 << 30));
    if (!::ReadFile(file, bytes.End(), ask, &got, nullptr)) {
      error = {"cannot read: " + LastErrorText()};
      ok = false;
    } else if (got == 0) {
      break;
    } else {
      bytes.Grow(got);
    }
  }
  BY_HANDLE_FILE_INFORMATION after{};
  // The byte count catches a file that shrank or grew, the write time one rewritten at the same
  // length.
  if (ok && (bytes.View().size() != size || !::GetFileInformationByHandle(file, &after) ||
             !(IdentityOf(after) == IdentityOf(info)))) {
    error = {"changed while it was read; left as it is"};
    ok = false;
  }
  ::CloseHandle(file);
  if (!ok) {
    bytes.Clear();
    return false;
  }
  identity = IdentityOf(info);
  return true;
}

// Through the long name (past 260 characters, where the C runtime's calls
// stop) and one handle: what is read is what was looked at.
SettingsFile ReadSettingsFile(const std::filesystem::path& path, const std::string& shown) {
  constexpr std::uint64_t kLargest = 1 << 20;
  SettingsFile file;
  const HANDLE handle = ::CreateFileW(LongPath(path).c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // Saved at once, as the calls below may set a new last error.
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      file.error = Error{shown + ": cannot be read: " + ErrorText(error)};
    } else if (::GetFileAttributesW(LongPath(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
      // The name is there (a link's own attributes) but leads nowhere.
      file.error = Error{shown + ": a symbolic link to nothing"};
    }
    // For a name that does not exist, found is false and error empty, which means no settings
    // rather than a failure.
    return file;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  std::string text;
  if (!::GetFileInformationByHandle(handle, &info)) {
    file.error = Error{shown + ": cannot be looked at: " + LastErrorText()};
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    file.error = Error{shown + ": a folder, not a settings file"};
  } else if (::GetFileType(handle) != FILE_TYPE_DISK) {
    file.error = Error{shown + ": a device, not a settings file"};
  } else if ((std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow) > kLargest) {
    file.error = Error{shown + ": larger than 1 MB, so not read as settings"};
  } else {
    // The low half is the whole size here, since anything above 1048576 bytes was refused just
    // before.
    text.resize(info.nFileSizeLow);
    size_t done = 0;
    DWORD got = 0;
    // A read may bring fewer bytes than asked, so the loop goes on from done until the text is
    // full, a read fails or the file ends.
    while (done < text.size() &&
           ::ReadFile(handle, text.data() + done, static_cast<DWORD>(text.size() - done), &got,
                      nullptr) &&
           got > 0)
      done += got;
    if (done < text.size() && done == 0) file.error = Error{shown + ": cannot be read"};
    text.resize(done);
  }
  ::CloseHandle(handle);
  // An empty file counts as found, with empty text.
  if (!file.error) {
    file.found = true;
    file.text = std::move(text);
  }
  return file;
}

// Works from the name without opening the file. A failure fills fields[0] alone with a nonzero
// code, so it cannot equal the stamp of a name that was found. The attributes are included so that
// a change such as setting read-only shows even when size and write time stay the same.
FileStamp StampOf(const std::filesystem::path& path) {
  FileStamp stamp;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(LongPath(path).c_str(), GetFileExInfoStandard, &data)) {
    stamp.fields[0] = ::GetLastError();
    return stamp;
  }
  stamp.fields[1] = data.dwFileAttributes;
  stamp.fields[2] = std::uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
  stamp.fields[3] =
      std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32 | data.ftLastWriteTime.dwLowDateTime;
  return stamp;
}

// Without the \\?\ prefix.
std::filesystem::path RealPath(const std::filesystem::path& path, std::error_code& ec) {
  // No access rights are asked for, since only the name is wanted; the path must exist, or the
  // result is empty and ec holds the system's code. On success ec is not written, so the caller
  // passes in a clear one.
  const HANDLE handle =
      ::CreateFileW(LongPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    ec.assign(static_cast<int>(::GetLastError()), std::system_category());
    return {};
  }
  std::wstring name(32768, L'\0');
  // Returns the length without the closing null, 0 on failure, or the size needed when the buffer
  // is too small; the last two cases take the fallback below.
  const DWORD length = ::GetFinalPathNameByHandleW(handle, name.data(),
                                                   static_cast<DWORD>(name.size()), VOLUME_NAME_DOS);
  ::CloseHandle(handle);
  // Wine gives no final name past 260 characters: the full name stands in.
  if (length == 0 || length >= name.size()) {
    name = LongPath(path);
  } else {
    name.resize(length);
  }
  // The network form is tested first because it also begins with the shorter prefix:
  // \\?\UNC\server\share becomes \\server\share, where cutting four characters would leave
  // UNC\server\share, a relative path. A drive path such as \\?\C:\maps just loses those four.
  if (name.starts_with(L"\\\\?\\UNC\\")) return std::filesystem::path(L"\\\\" + name.substr(8));
  if (name.starts_with(L"\\\\?\\")) return std::filesystem::path(name.substr(4));
  return std::filesystem::path(name);
}

// Lists a folder through a handle opened by its long name: the C runtime's
// calls under std::filesystem stop at 260 characters.
void ListFolder(const std::filesystem::path& folder, std::vector<FolderEntry>& entries,
                std::error_code& ec) {
  // Entries are added to those the vector already holds, and the ones read before an error stay in
  // it.
  const HANDLE handle = ::CreateFileW(LongPath(folder).c_str(), FILE_LIST_DIRECTORY,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    ec.assign(static_cast<int>(::GetLastError()), std::system_category());
    return;
  }
  // Static to keep 64 KiB off the stack, and one per thread so that listings in parallel do not
  // overwrite each other. The records hold 64-bit fields, hence the alignment.
  alignas(LONGLONG) static thread_local unsigned char buffer[64 * 1024];
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  while (::GetFileInformationByHandleEx(handle, kind, buffer, sizeof buffer)) {
    // The first call starts at the top of the folder; the later ones must use the kind that
    // continues, or the first batch would come back again and again.
    kind = FileIdBothDirectoryInfo;
    for (size_t at = 0;;) {
      const auto* found = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + at);
      // The name has no closing null and its length is in bytes: 10 bytes are 5 characters.
      const std::wstring name(found->FileName, found->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") {
        FolderEntry entry{folder / std::filesystem::path(name)};
        // Junctions are reparse points as well as symbolic links, so both are marked as links.
        entry.link = (found->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        entry.folder = (found->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (!entry.folder) {
          const DWORD attributes = entry.link ? ::GetFileAttributesW(LongPath(entry.path).c_str())
                                              : found->FileAttributes;
          entry.regular = attributes != INVALID_FILE_ATTRIBUTES &&
                          (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
        }
        entries.push_back(std::move(entry));
      }
      if (found->NextEntryOffset == 0) break;
      // The offset counts from the current record, not from the start of the buffer, and 0 marks
      // the last record of the batch.
      at += found->NextEntryOffset;
    }
  }
  // Read before CloseHandle can change it. The loop ends by a failing call in any case, and
  // ERROR_NO_MORE_FILES is the ordinary end of the folder.
  const DWORD error = ::GetLastError();
  ::CloseHandle(handle);
  if (error != ERROR_NO_MORE_FILES) ec.assign(static_cast<int>(error), std::system_category());
}

}  // namespace kovrel::cli
