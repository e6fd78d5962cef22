#include "script_files.h"

#if !defined(_WIN32)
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
  // Every name is listed, sorted below so that the order is the same on
  // every file system; what two names of one file come to is the caller's.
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
        if (!Utf8Of(entry.path().filename()).starts_with(".")) pending.push_back(entry.path());
        continue;
      }
      if (!IsScriptName(entry.path()) || !entry.is_regular_file(entryError)) continue;
      const fs::path real = fs::canonical(entry.path(), entryError);
      if (entryError || (entry.is_symlink(entryError) && !IsInside(real, root))) continue;
      files.push_back(entry.path());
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
