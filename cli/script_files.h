#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "error.h"

namespace kovrel::cli {

struct FolderProblem {
  std::filesystem::path folder;
  Error error;
};

// The script files below a folder (.j, .ai, .zn, .vj, .jass), sorted; hidden
// folders are skipped and links that lead out of the folder are not followed.
// A file or folder that matches one of the excludes is left out: a glob
// without a / is matched against each name, one with a / against the path
// below the folder. A folder that cannot be read is named in problems, and
// the walk goes on with the others.
std::vector<std::filesystem::path> ScriptFilesIn(const std::filesystem::path& folder,
                                                 const std::vector<std::string>& excludes,
                                                 std::vector<FolderProblem>& problems);

// A name as it can be shown on one line: one that holds a control character
// (a line break, say) is quoted as $'...' with C escapes, as shells write it.
std::string ShownName(const std::string& name);

}  // namespace kovrel::cli
