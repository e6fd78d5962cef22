#include "script_files.h"

#if defined(_WIN32)
#include <windows.h>

#include "windows_system.h"
#else
#include <fnmatch.h>
#endif

#include <algorithm>

#include "paths.h"

namespace kovrel::cli {

namespace fs = std::filesystem;

namespace {

bool IsScriptName(const fs::path& path) {
  std::string ext = Utf8Of(path.extension());
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return ext == ".j" || ext == ".ai" || ext == ".zn" || ext == ".vj" || ext == ".jass";
}

bool IsInside(const fs::path& path, const fs::path& root) {
  const auto [rootEnd, pathIt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return rootEnd == root.end();
}

#if defined(_WIN32)
// fnmatch's reading of a glob, which Windows has no call for: * and ? (not
// across a / where pathname is set), [set], [!set] and ranges, and \ that
// makes the next character plain.
bool GlobMatches(std::string_view glob, std::string_view name, bool pathname) {
  size_t g = 0;
  size_t n = 0;
  size_t starG = std::string_view::npos;
  size_t starN = 0;
  while (n < name.size()) {
    bool matched = false;
    if (g < glob.size()) {
      const char c = glob[g];
      if (c == '*') {
        starG = g++;
        starN = n;
        continue;
      }
      if (c == '?' && !(pathname && name[n] == '/')) {
        ++g;
        ++n;
        continue;
      }
      if (c == '[') {
        size_t at = g + 1;
        const bool negated = at < glob.size() && (glob[at] == '!' || glob[at] == '^');
        if (negated) ++at;
        bool inside = false;
        bool first = true;
        while (at < glob.size() && (first || glob[at] != ']')) {
          first = false;
          const char low = glob[at];
          char high = low;
          if (at + 2 < glob.size() && glob[at + 1] == '-' && glob[at + 2] != ']') {
            high = glob[at + 2];
            at += 2;
          }
          if (name[n] >= low && name[n] <= high) inside = true;
          ++at;
        }
        if (at < glob.size() && inside != negated && !(pathname && name[n] == '/')) {
          g = at + 1;
          ++n;
          continue;
        }
        if (at >= glob.size() && name[n] == '[') matched = true;  // no closing ]: a plain [
      } else {
        const char plain = c == '\\' && g + 1 < glob.size() ? glob[g + 1] : c;
        if (plain == name[n]) {
          g += c == '\\' && g + 1 < glob.size() ? 2 : 1;
          ++n;
          continue;
        }
      }
      if (matched) {
        ++g;
        ++n;
        continue;
      }
    }
    // Back to the last star, which takes one more character.
    if (starG == std::string_view::npos || (pathname && name[starN] == '/')) return false;
    g = starG + 1;
    n = ++starN;
  }
  while (g < glob.size() && glob[g] == '*') ++g;
  return g == glob.size();
}
#endif

bool Excluded(const fs::path& path, const fs::path& folder,
              const std::vector<std::string>& excludes) {
  const std::string name = Utf8Of(path.filename());
  const std::string below = GenericUtf8Of(path.lexically_relative(folder));
  return std::any_of(excludes.begin(), excludes.end(), [&](const std::string& glob) {
#if defined(_WIN32)
    return glob.find('/') == std::string::npos ? GlobMatches(glob, name, false)
                                               : GlobMatches(glob, below, true);
#else
    return glob.find('/') == std::string::npos
               ? ::fnmatch(glob.c_str(), name.c_str(), 0) == 0
               : ::fnmatch(glob.c_str(), below.c_str(), FNM_PATHNAME) == 0;
#endif
  });
}

}  // namespace

namespace {

// One name in a folder, as the walk needs it.
struct FolderEntry {
  fs::path path;
  bool folder = false;
  bool link = false;
  bool regular = false;  // what a link leads to, for a link
};

#if defined(_WIN32)
// The full name a file or folder has once links and junctions are followed,
// without the \\?\ prefix; empty where it has none (ec says why).
fs::path RealPath(const fs::path& path, std::error_code& ec) {
  const HANDLE handle =
      ::CreateFileW(LongPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    ec.assign(static_cast<int>(::GetLastError()), std::system_category());
    return {};
  }
  std::wstring name(32768, L'\0');
  const DWORD length = ::GetFinalPathNameByHandleW(handle, name.data(),
                                                   static_cast<DWORD>(name.size()), VOLUME_NAME_DOS);
  ::CloseHandle(handle);
  // Wine gives no final name past 260 characters: the full name stands in.
  if (length == 0 || length >= name.size()) {
    name = LongPath(path);
  } else {
    name.resize(length);
  }
  if (name.starts_with(L"\\\\?\\UNC\\")) return fs::path(L"\\\\" + name.substr(8));
  if (name.starts_with(L"\\\\?\\")) return fs::path(name.substr(4));
  return fs::path(name);
}

// Lists a folder through a handle opened by its long name: the C runtime's
// calls under std::filesystem stop at 260 characters.
void ListFolder(const fs::path& folder, std::vector<FolderEntry>& entries, std::error_code& ec) {
  const HANDLE handle = ::CreateFileW(LongPath(folder).c_str(), FILE_LIST_DIRECTORY,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    ec.assign(static_cast<int>(::GetLastError()), std::system_category());
    return;
  }
  alignas(LONGLONG) static thread_local unsigned char buffer[64 * 1024];
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  while (::GetFileInformationByHandleEx(handle, kind, buffer, sizeof buffer)) {
    kind = FileIdBothDirectoryInfo;
    for (size_t at = 0;;) {
      const auto* found = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + at);
      const std::wstring name(found->FileName, found->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") {
        FolderEntry entry{folder / fs::path(name)};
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
      at += found->NextEntryOffset;
    }
  }
  const DWORD error = ::GetLastError();
  ::CloseHandle(handle);
  if (error != ERROR_NO_MORE_FILES) ec.assign(static_cast<int>(error), std::system_category());
}
#else
fs::path RealPath(const fs::path& path, std::error_code& ec) {
  fs::path real = fs::canonical(path, ec);
  return ec ? fs::path() : real;
}

void ListFolder(const fs::path& folder, std::vector<FolderEntry>& entries, std::error_code& ec) {
  fs::directory_iterator it(folder, ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::error_code entryError;
    FolderEntry entry{it->path()};
    entry.link = it->is_symlink(entryError);
    entry.folder = it->is_directory(entryError);
    entry.regular = it->is_regular_file(entryError);
    entries.push_back(std::move(entry));
  }
}
#endif

}  // namespace

std::vector<fs::path> ScriptFilesIn(const fs::path& folder,
                                    const std::vector<std::string>& excludes,
                                    std::vector<FolderProblem>& problems) {
  std::vector<fs::path> files;
  std::error_code rootError;
  const fs::path root = RealPath(folder, rootError);
  if (root.empty()) {
    problems.push_back({folder, {"cannot read folder: " + rootError.message()}});
    return files;
  }
  // Every name is listed, sorted below so that the order is the same on
  // every file system; what two names of one file come to is the caller's.
  std::vector<fs::path> pending{folder};
  while (!pending.empty()) {
    const fs::path current = std::move(pending.back());
    pending.pop_back();
    std::vector<FolderEntry> entries;
    std::error_code ec;
    ListFolder(current, entries, ec);
    for (const FolderEntry& entry : entries) {
      if (Excluded(entry.path, folder, excludes)) continue;
      if (entry.folder && !entry.link) {
        if (!Utf8Of(entry.path.filename()).starts_with(".")) pending.push_back(entry.path);
        continue;
      }
      if (!IsScriptName(entry.path) || !entry.regular) continue;
      std::error_code linkError;
      if (entry.link && !IsInside(RealPath(entry.path, linkError), root)) continue;
      files.push_back(entry.path);
    }
    if (ec) problems.push_back({current, {"cannot read folder: " + ec.message()}});
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string ShownName(const std::string& name) {
  const bool plain = std::none_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
  if (plain) return name;
  std::string shown = "$'";
  for (const char c : name) {
    switch (c) {
      case '\n':
        shown += "\\n";
        break;
      case '\r':
        shown += "\\r";
        break;
      case '\t':
        shown += "\\t";
        break;
      case '\\':
        shown += "\\\\";
        break;
      case '\'':
        shown += "\\'";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          constexpr char kHex[] = "0123456789abcdef";
          shown += "\\x";
          shown += kHex[(c >> 4) & 0xF];
          shown += kHex[c & 0xF];
        } else {
          shown += c;
        }
    }
  }
  return shown + "'";
}

}  // namespace kovrel::cli
