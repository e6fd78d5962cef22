#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kovrel::cli {

// A section name of an .editorconfig file as a glob over the paths below
// the file's folder: "*" any run of characters but "/", "**" any run, "?"
// one character but "/", "[abc]", "[a-z]", "[!abc]", "{a,b}", "{1..10}",
// "\" before a character that stands for itself. A name without "/" matches
// at any depth; one with "/" from the folder (a leading "/" is dropped).
// Matching costs the glob's length times the path's at most, whatever
// either holds: a settings file in a pull request cannot stall a run.
class SectionGlob {
 public:
  explicit SectionGlob(std::string_view name);
  // below: the path below the settings file's folder, "/" between names.
  bool Matches(std::string_view below) const;

 private:
  enum class Op : std::uint8_t { Char, AnyButSlash, Any, Class, Number, Fork, Jump, Match };
  struct Step {
    Op op = Op::Match;
    char32_t c = 0;
    bool negated = false;
    long long low = 0;
    long long high = 0;
    std::vector<std::pair<char32_t, char32_t>> ranges{};  // of a class
    std::vector<size_t> next{};                          // of a fork, or a jump's one
  };
  void Compile(const std::u32string& pattern);
  std::vector<Step> steps_;
  bool usable_ = true;  // braces that close nothing match no path, as EditorConfig has it
};

// An .editorconfig file as EditorConfig reads it: lines of "[section]",
// "key = value" (or "key: value"), and "#" or ";" comments, also after a
// blank at the end of a line.
struct EditorConfigText {
  struct Property {
    size_t line = 0;
    std::string key;  // lower-cased
    std::string value;
  };
  struct Section {
    size_t line = 0;
    SectionGlob glob;
    std::vector<Property> properties;
  };
  bool root = false;     // "root = true" before the first section
  size_t errorLine = 0;  // the first line that is none of these; 0 where all are
  size_t properties = 0;
  std::vector<Section> sections;
};
EditorConfigText ReadEditorConfigText(std::string_view text);

// ASCII letters lower-cased, as keys and the values of settings compare.
std::string Lower(std::string_view text);

}  // namespace kovrel::cli
