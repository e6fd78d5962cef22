// Every real script of ../shared/corpus (beside the project; skipped where it
// is not there): formatted with default options, no file is refused by the
// check (code, strings and comment text unchanged), and formatting the
// output again gives it back unchanged.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kovrel/formatter.h"
#include "kovrel/utf8.h"

namespace kovrel {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

std::string Joined(const std::vector<std::string>& pieces) {
  std::string joined;
  for (const std::string& piece : pieces) joined += piece;
  return joined;
}

// As kovrel-format runs: UTF-8 without its byte-order mark, the line end the
// file uses most.
Utf8Result FormatFile(std::string_view bytes) {
  RunSettings settings;
  settings.lineEnd = MostCommonBreak(bytes);
  return FormatUtf8(bytes, settings);
}

TEST(CorpusTest, EveryScriptFormatsUnrefusedSettlesAndHasNoWarnings) {
  const fs::path corpus = KOVREL_CORPUS;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << corpus << " is not there";
  size_t files = 0;
  for (const char* dialect : {"jass", "vjass", "zinc"}) {
    for (const auto& entry : fs::directory_iterator(corpus / dialect)) {
      std::string bytes = ReadFile(entry.path());
      if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
      const std::string name = entry.path().filename().string();
      ++files;
      if (FindInvalidUtf8(bytes)) {
        // A few files are in an older single-byte encoding: read as Latin-1.
        const Text text(bytes.begin(), bytes.end());
        RunSettings settings;
        settings.lineEnd = MostCommonBreak(TextView(text));
        const TextResult once = FormatText(text, settings);
        ASSERT_FALSE(once.change) << name << ": " << Describe(once.change->kind) << " at line "
                                  << once.change->line;
        EXPECT_TRUE(FormatText(once.output, settings).output == once.output) << name;
        continue;
      }
      const Utf8Result once = FormatFile(bytes);
      ASSERT_FALSE(once.change) << name << ": " << Describe(once.change->kind) << " at line "
                                << once.change->line;
      // Real scripts compile: a warning on one is a false one.
      for (const Finding& finding : once.findings)
        ADD_FAILURE() << name << ":" << finding.line << ": " << finding.message;
      const std::string output = Joined(once.output);
      const Utf8Result twice = FormatFile(output);
      ASSERT_FALSE(twice.change) << name << " formatted again";
      EXPECT_TRUE(Joined(twice.output) == output) << name << " changes when formatted again";
    }
  }
  EXPECT_GT(files, 0U);
}

}  // namespace
}  // namespace kovrel
