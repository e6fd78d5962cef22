#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kovrel::cli {

// Asks the kernel to back a large buffer with huge pages where it can: a
// map script's buffers are touched page by page, and each small page costs a
// fault.
void AdviseHugePages(void* data, size_t size);

// Reads a whole file; false and a message on failure.
bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes, std::string& error);

// Replaces a file's content without a moment where it is half written: a
// temporary file in the same folder, flushed to disk, renamed over the
// original, with the original's permission bits. A link is followed, so the
// file it points to is the one replaced.
bool ReplaceFileSafely(const std::filesystem::path& path, const std::string& bytes, std::string& error);

// The script files below a folder (.j, .ai, .zn, .vj, .jass), sorted; hidden
// folders are skipped and links that lead out of the folder are not followed.
std::vector<std::filesystem::path> ScriptFilesIn(const std::filesystem::path& folder, std::string& error);

}  // namespace kovrel::cli
