// Every real script of ../shared/corpus (beside the project; skipped where it
// is not there): formatted with default options, no file is refused by the
// check (code, strings and comment text unchanged), and formatting the
// output again gives it back unchanged.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "kovrel/formatter.h"
#include "kovrel/line_index.h"
#include "kovrel/outline.h"
#include "kovrel/script_traits.h"
#include "kovrel/typing.h"
#include "kovrel/utf8.h"
#include "test_support.h"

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
FormatResult FormatFile(std::string_view bytes) {
  RunSettings settings;
  settings.lineEnd = MostCommonBreak(bytes);
  return Format(bytes, settings);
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
        std::string latin;
        AppendUtf8(Text(bytes.begin(), bytes.end()), latin);
        const FormatResult once = FormatFile(latin);
        ASSERT_FALSE(once.change) << name << ": " << Describe(once.change->kind) << " at line "
                                  << once.change->line;
        EXPECT_EQ(Joined(FormatFile(Joined(once.output)).output), Joined(once.output)) << name;
        continue;
      }
      const FormatResult once = FormatFile(bytes);
      ASSERT_FALSE(once.tooLarge) << name;
      ASSERT_FALSE(once.change) << name << ": " << Describe(once.change->kind) << " at line "
                                << once.change->line;
      // Real scripts compile: a warning on one is a false one.
      for (const Finding& finding : once.findings)
        ADD_FAILURE() << name << ":" << finding.line << ": " << finding.message;
      const std::string output = Joined(once.output);
      const FormatResult twice = FormatFile(output);
      ASSERT_FALSE(twice.change) << name << " formatted again";
      EXPECT_TRUE(Joined(twice.output) == output) << name << " changes when formatted again";
    }
  }
  EXPECT_GT(files, 0U);
}

// The house style in each of its settings, as kovrel-format runs it on a
// file that names nothing (language and indentation from the file's code):
// nothing refused, and one run settles.
TEST(CorpusTest, TheHouseStyleInEverySettingSettlesInOneRun) {
  const fs::path corpus = KOVREL_CORPUS;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << corpus << " is not there";
  std::vector<std::pair<const char*, RunSettings>> variants;
  auto add = [&](const char* name, auto&& change) {
    RunSettings settings;
    settings.style = KovrelStyle();
    settings.signature = false;
    change(settings);
    variants.emplace_back(name, settings);
  };
  add("kovrel", [](RunSettings&) {});
  add("columns", [](RunSettings& s) { s.style.alignment = Style::Alignment::Columns; });
  add("no alignment, comments stay", [](RunSettings& s) {
    s.style.alignment = Style::Alignment::None;
    s.style.commentIndent = false;
  });
  add("braces kept, libraries flush", [](RunSettings& s) {
    s.style.braces = Style::Braces::Keep;
    s.style.libraryIndent = false;
  });
  add("braces on lines of their own, no blank lines", [](RunSettings& s) {
    s.style.braces = Style::Braces::OwnLine;
    s.style.maxBlankLines = 0;
  });
  add("brackets, no comma, line ends kept", [](RunSettings& s) {
    s.options = {true, true, false};
    s.style.trimLineEnds = false;
  });
  add("no spacing", [](RunSettings& s) { s.options.FormatSpaces = false; });
  size_t files = 0;
  for (const char* dialect : {"jass", "vjass", "zinc"}) {
    for (const auto& entry : fs::directory_iterator(corpus / dialect)) {
      std::string bytes = ReadFile(entry.path());
      if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
      if (FindInvalidUtf8(bytes)) continue;
      ++files;
      const std::string name = entry.path().filename().string();
      for (auto [variant, settings] : variants) {
        settings.lineEnd = MostCommonBreak(bytes);
        settings.language = LanguageOfCode(bytes);
        settings.indentUnit = IndentUnitOfCode(bytes);
        const FormatResult once = Format(bytes, settings);
        ASSERT_FALSE(once.tooLarge) << name << " (" << variant << ")";
        ASSERT_FALSE(once.change) << name << " (" << variant << "): "
                                  << Describe(once.change->kind) << " at line "
                                  << once.change->line;
        const std::string output = Joined(once.output);
        // The second run reads the output's code as the first read the
        // input's.
        settings.language = LanguageOfCode(output);
        settings.indentUnit = IndentUnitOfCode(output);
        const FormatResult twice = Format(output, settings);
        ASSERT_FALSE(twice.change) << name << " (" << variant << ") formatted again";
        EXPECT_TRUE(Joined(twice.output) == output)
            << name << " (" << variant << ") changes when formatted again";
      }
    }
  }
  EXPECT_GT(files, 0U);
}

// FNV-1a: a fingerprint of a text, the same on every build.
std::uint64_t Fingerprint(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  return hash;
}

// The window's rules ("classic") give byte for byte what they gave when the
// table was written, under three sets of options; the table holds
// fingerprints only, keyed by the input's, so that a file that changed in
// the corpus is passed over. KOVREL_WRITE_CLASSIC_TABLE=1 writes it anew.
// One way of running the engine over the corpus, named in a fingerprint
// table.
struct Run {
  const char* name;
  RunSettings settings;  // lineEnd Usual: the file's own
  bool languageOfCode = false;  // Zinc where the code says, as kovrel-format reads it
};

// Each corpus script's output under each run against the fingerprint
// stored in tests/data/TABLE; with the environment variable WRITE set, the
// table is written anew instead.
void ExpectOutputsAsStored(const char* table, const char* write, const std::vector<Run>& runs) {
  const fs::path corpus = KOVREL_CORPUS;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << corpus << " is not there";
  const fs::path tablePath = fs::path(KOVREL_TEST_DATA) / table;
  const bool writing = std::getenv(write) != nullptr;
  std::map<std::string, std::string> stored;  // input fingerprint and run: output fingerprint
  if (!writing) {
    std::ifstream in(tablePath);
    for (std::string key, name, value; in >> key >> name >> value;) stored[key + " " + name] = value;
    ASSERT_FALSE(stored.empty()) << tablePath;
  }
  std::ostringstream written;
  size_t compared = 0;
  for (const char* dialect : {"jass", "vjass", "zinc"}) {
    for (const auto& entry : fs::directory_iterator(corpus / dialect)) {
      std::string bytes = ReadFile(entry.path());
      if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
      if (FindInvalidUtf8(bytes)) continue;
      const std::string input = std::to_string(Fingerprint(bytes));
      for (const Run& run : runs) {
        RunSettings settings = run.settings;
        if (settings.lineEnd == LineBreak::Usual) settings.lineEnd = MostCommonBreak(bytes);
        if (run.languageOfCode) settings.language = LanguageOfCode(bytes);
        const FormatResult result = Format(bytes, settings);
        const std::string output = std::to_string(Fingerprint(Joined(result.output)));
        const std::string key = input + " " + run.name;
        if (writing) {
          written << key << " " << output << "\n";
          continue;
        }
        const auto found = stored.find(key);
        if (found == stored.end()) continue;
        ++compared;
        EXPECT_EQ(found->second, output) << entry.path().filename() << " (" << run.name << ")";
      }
    }
  }
  if (writing) {
    std::ofstream(tablePath) << written.str();
  } else {
    EXPECT_GT(compared, 0U);
  }
}

RunSettings With(const Style& style, FormatOptions options, Text indent, LineBreak lineEnd,
                 bool signature = true) {
  RunSettings settings;
  settings.style = style;
  settings.signature = signature;
  settings.options = options;
  settings.indentUnit = std::move(indent);
  settings.lineEnd = lineEnd;
  return settings;
}

TEST(CorpusTest, ClassicOutputStaysAsItWas) {
  ExpectOutputsAsStored(
      "classic_corpus.tsv", "KOVREL_WRITE_CLASSIC_TABLE",
      {{"default", With(ClassicStyle(), {}, u"    ", LineBreak::Usual)},
       {"brackets,no-comma,tab,lf", With(ClassicStyle(), {true, true, false}, u"\t", LineBreak::Lf)},
       {"no-spaces,indent-2", With(ClassicStyle(), {false, false, true}, u"  ", LineBreak::Usual)}});
}

// The house style's output is pinned as the classic style's is: a change
// to any script's output is one a test names.
TEST(CorpusTest, HouseOutputStaysAsItWas) {
  Style columns = KovrelStyle();
  columns.alignment = Style::Alignment::Columns;
  columns.braces = Style::Braces::OwnLine;
  Style plain = KovrelStyle();
  plain.alignment = Style::Alignment::None;
  plain.commentIndent = false;
  plain.libraryIndent = false;
  plain.maxBlankLines = 1;
  ExpectOutputsAsStored(
      "house_corpus.tsv", "KOVREL_WRITE_HOUSE_TABLE",
      // Without the signature block, as kovrel-format runs the house style.
      {{"default", With(KovrelStyle(), {}, u"    ", LineBreak::Usual, false), true},
       {"columns,own-line,tab,lf", With(columns, {}, u"\t", LineBreak::Lf, false), true},
       {"no-align,no-comment-indent,flat,1-blank,brackets,indent-2",
        With(plain, {true, true, true}, u"  ", LineBreak::Usual, false), true}});
}

// On-type formatting's answer for a closer typed on a real script, from the
// nearest line where a run can take the script up, is Format's for the
// whole text: a dozen closers a script, asked from the top down with one
// cache, as a user goes through a file.
TEST(CorpusTest, ATypedCloserTakesTheIndentationFormatGivesIt) {
  const fs::path corpus = KOVREL_CORPUS;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << corpus << " is not there";
  size_t asked = 0;
  for (const char* dialect : {"jass", "vjass", "zinc"}) {
    for (const auto& entry : fs::directory_iterator(corpus / dialect)) {
      std::string bytes = ReadFile(entry.path());
      if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
      if (FindInvalidUtf8(bytes)) continue;
      RunSettings settings;
      settings.style = KovrelStyle();
      settings.language = entry.path().extension() == ".zn" ? Language::Zinc : LanguageOfCode(bytes);
      settings.indentUnit = IndentUnitOfCode(bytes);
      const LineIndex lines(bytes);
      std::vector<size_t> closers;
      for (size_t line = 1; line <= lines.Count(); ++line) {
        const std::string_view text =
            std::string_view(bytes).substr(lines.Start(line), lines.Start(line + 1) - lines.Start(line));
        Text units;
        AppendValidUtf8(text, units);
        const size_t first = text.find_first_not_of(" \t");
        if (BeginsWithCloser(units) || (first != std::string_view::npos && text[first] == '}'))
          closers.push_back(line);
      }
      TypedLines typed(settings);
      const size_t step = std::max<size_t>(1, closers.size() / 12);
      for (size_t k = 0; k < closers.size(); k += step) {
        const size_t line = closers[k];
        const std::string expected = test::IndentationFormatGives(bytes, settings, line);
        EXPECT_EQ(typed.IndentationAt(bytes, lines.Start(line)).value_or("?"), expected)
            << entry.path().filename().string() << ":" << line;
        ++asked;
      }
    }
  }
  EXPECT_GT(asked, 0U);
}

}  // namespace
}  // namespace kovrel
