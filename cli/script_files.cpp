#include "script_files.h"

#include <fnmatch.h>

#include <algorithm>
#include <set>

namespace kovrel::cli {

namespace fs = std::filesystem;

namespace {

bool IsScriptName(const fs::path& path) {
  std::string ext = path.extension().string();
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
  const std::string name = path.filename().string();
  const std::string below = path.lexically_relative(folder).generic_string();
  return std::any_of(excludes.begin(), excludes.end(), [&](const std::string& glob) {
    return glob.find('/') == std::string::npos
               ? ::fnmatch(glob.c_str(), name.c_str(), 0) == 0
               : ::fnmatch(glob.c_str(), below.c_str(), FNM_PATHNAME) == 0;
  });
}

}  // namespace

std::vector<fs::path> ScriptFilesIn(const fs::path& folder,
                                    const std::vector<std::string>& excludes,
                                    std::vector<FolderProblem>& problems) {
  std::vector<fs::path> files;
  std::error_code ec;
  const fs::path root = fs::canonical(folder, ec);
  if (ec) {
    problems.push_back({folder, {"cannot read folder: " + ec.message()}});
    return files;
  }
  std::set<fs::path> seen;
  std::vector<fs::path> pending{folder};
  while (!pending.empty()) {
    const fs::path current = std::move(pending.back());
    pending.pop_back();
    fs::directory_iterator it(current, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
      const fs::directory_entry& entry = *it;
      std::error_code entryError;
      if (Excluded(entry.path(), folder, excludes)) continue;
      if (entry.is_directory(entryError) && !entry.is_symlink(entryError)) {
        if (!entry.path().filename().string().starts_with(".")) pending.push_back(entry.path());
        continue;
      }
      if (!IsScriptName(entry.path()) || !entry.is_regular_file(entryError)) continue;
      const fs::path real = fs::canonical(entry.path(), entryError);
      if (entryError || (entry.is_symlink(entryError) && !IsInside(real, root))) continue;
      if (seen.insert(real).second) files.push_back(entry.path());
    }
    if (ec) problems.push_back({current, {"cannot read folder: " + ec.message()}});
    ec.clear();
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
