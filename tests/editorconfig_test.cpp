// .editorconfig files as EditorConfig reads them: the lines, and the
// sections' globs over the paths below a settings file's folder.

#include "editorconfig.h"

#include <gtest/gtest.h>

#include <string>

namespace kovrel::cli {
namespace {

TEST(EditorConfigTest, SectionGlobsMatchAsEditorConfigHasThem) {
  const std::string deep = std::string(300, 'd') + "/" + std::string(200, 'a') + ".j";
  const struct {
    std::string glob;
    std::string below;
    bool matches;
  } cases[] = {
      // Without "/", at any depth; with one, from the settings file's folder.
      {"*", "a.j", true},
      {"*.j", "sub/deep/a.j", true},
      {"*.j", "a.zn", false},
      {"sub/*.j", "sub/a.j", true},
      {"sub/*.j", "x/sub/a.j", false},
      {"sub/*.j", "sub/deep/a.j", false},
      {"/a.j", "a.j", true},
      {"/a.j", "sub/a.j", false},
      {"sub/**", "sub/deep/a.j", true},
      {"a/**/b.j", "a/b.j", true},
      {"a/**/b.j", "a/x/y/b.j", true},
      {"a/**/b.j", "ab.j", false},
      // One character, sets and ranges of them, never a "/".
      {"?.j", "a.j", true},
      {"?.j", "ab.j", false},
      {"?.j", "\xC3\xA9.j", true},
      {"a?b.j", "a/b.j", false},
      {"[ab].j", "b.j", true},
      {"[!ab].j", "c.j", true},
      {"[!ab].j", "a.j", false},
      {"[a-c].j", "b.j", true},
      {"[a/b].j", "[a/b].j", true},
      // Alternatives, nested; braces that hold no "," stand for themselves.
      {"{a,b}.j", "b.j", true},
      {"{a,b}.j", "c.j", false},
      {"{*.j,*.zn}", "x.zn", true},
      {"{a,{b,c}}.j", "c.j", true},
      {"{a}.j", "{a}.j", true},
      {"{a}.j", "a.j", false},
      {"{a,b", "{a,b", true},
      {"a}{", "a}{", false},
      // Ranges of whole numbers.
      {"file{1..3}.j", "file2.j", true},
      {"file{1..3}.j", "file4.j", false},
      {"file{1..3}.j", "file02.j", false},
      {"f{-3..3}.j", "f-2.j", true},
      {"\\*.j", "*.j", true},
      {"\\*.j", "a.j", false},
      // Globs that make a backtracking matcher take seconds.
      {std::string(400, '*') + "/", deep, false},
      {std::string(400, '*') + "j", deep, true},
      {std::string(200, '*') + "x" + std::string(200, '*') + "/y", deep, false},
      {"{" + std::string(100, '*') + "," + std::string(100, '?') + "}z", deep, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SectionGlob(c.glob).Matches(c.below), c.matches)
        << c.glob.substr(0, 40) << " over " << c.below.substr(0, 40);
  }
}

TEST(EditorConfigTest, LinesReadAsEditorConfigReadsThem) {
  const EditorConfigText text = ReadEditorConfigText(
      "\xEF\xBB\xBF# a comment\n"
      "root = TRUE\n"
      "indent_size = 8\n"
      "[*.j] ; the scripts\n"
      "Indent_Style: tab\n"
      "kovrel_encoding = windows-1252 # a comment after a blank\n"
      "kovrel_style = a#b\n"
      "\n"
      "[*.zn]\r\n"
      "indent_size = 2\r\n");
  EXPECT_TRUE(text.root);
  EXPECT_EQ(text.errorLine, 0u);
  ASSERT_EQ(text.sections.size(), 2u);
  const auto& scripts = text.sections[0].properties;
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_EQ(scripts[0].key, "indent_style");
  EXPECT_EQ(scripts[0].value, "tab");
  EXPECT_EQ(scripts[1].value, "windows-1252");
  EXPECT_EQ(scripts[2].value, "a#b");
  EXPECT_EQ(scripts[2].line, 7u);
  EXPECT_TRUE(text.sections[1].glob.Matches("x.zn"));
  EXPECT_EQ(text.sections[1].properties.at(0).value, "2");

  EXPECT_EQ(ReadEditorConfigText("[*]\nindent_size = 2\nnot a setting\n[*.j\n").errorLine, 3u);
  EXPECT_FALSE(ReadEditorConfigText("[*]\nroot = true\n").root);
}

}  // namespace
}  // namespace kovrel::cli
