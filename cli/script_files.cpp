#include "script_files.h"

#include <algorithm>

#include "file_reading.h"
#include "paths.h"
#include "system.h"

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


bool Excluded(const fs::path& path, const fs::path& folder,
              const std::vector<std::string>& excludes) {
  const std::string name = Utf8Of(path.filename());
  const std::string below = GenericUtf8Of(path.lexically_relative(folder));
  return std::any_of(excludes.begin(), excludes.end(), [&](const std::string& glob) {
    return glob.find('/') == std::string::npos ? ExcludeGlobMatches(glob, name, false)
                                               : ExcludeGlobMatches(glob, below, true);
  });
}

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
