#include <map>
#include <mutex>

#include "file_replacing.h"
#include "paths.h"
#include "system.h"

namespace kovrel::cli {

namespace fs = std::filesystem;

namespace {


}  // namespace

std::vector<LeftOver> LeftOvers(const fs::path& file) {
  // Each folder is listed once, at its first file: before any file of it
  // is rewritten in this run, so that only what earlier runs left is found.
  static std::mutex lock;
  static std::map<fs::path, std::vector<std::string>> byFolder;
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  const std::lock_guard guard(lock);
  auto listed = byFolder.find(folder);
  if (listed == byFolder.end()) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = Utf8Of(it->path().filename());
      if (name.starts_with(".") && name.find(kLeftOverMark) != std::string::npos)
        names.push_back(name);
    }
    listed = byFolder.emplace(folder, std::move(names)).first;
  }
  const std::string prefix = "." + Utf8Of(file.filename()) + std::string(kLeftOverMark);
  std::vector<LeftOver> found;
  for (const std::string& name : listed->second) {
    // The prefix, "new-" or "old-", and six characters of mkstemp's.
    if (name.size() == prefix.size() + 10 && name.starts_with(prefix) &&
        (name.compare(prefix.size(), 4, "new-") == 0 ||
         name.compare(prefix.size(), 4, "old-") == 0))
      found.push_back({Utf8Of(folder / name), TrustedLeftOver(folder / name, file)});
  }
  return found;
}

}  // namespace kovrel::cli
